// A row of level bars over an AudioVisualizerModel: each bar stands on the common baseline and is
// scaled up from it. The bars step with the model, unanimated, so the row draws only when a bar
// changes.
pragma ComponentBehavior: Bound

import QtQuick
import Murmelvane

Row {
    id: root

    required property AudioVisualizerModel model
    property color color: "white"

    spacing: model.barSpacing
    height: model.maxHeight
    // The bus knows no level indicator of Qt's (its indicator is heard as an unknown thing): a
    // progress bar is the nearest role a screen reader names.
    Accessible.role: Accessible.ProgressBar
    Accessible.name: qsTr("Audio level")

    Component.onCompleted: model.shown()

    Repeater {
        model: root.model.barCount

        Item {
            id: bar

            required property int index
            readonly property real scaleNow: root.model.barScales[index] ?? 0

            objectName: "bar" + index
            width: root.model.barWidth
            height: root.model.maxHeight

            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: parent.height * bar.scaleNow
                radius: root.model.cornerRadius
                color: root.color
            }
        }
    }
}
