// The Whisper language as a segmented row (Auto, EN, ES), the selected segment lit; a click always
// writes its value, even the selected one's.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

Rectangle {
    id: root

    required property OverlayRecorderModel model

    implicitWidth: 104
    implicitHeight: 22
    radius: Style.controlRadius
    color: Style.overlayControlFill
    border.width: 1
    border.color: Style.whiteFill22
    clip: true
    Accessible.role: Accessible.Grouping
    Accessible.name: qsTr("Whisper language")

    HoverHandler {
        id: hover
    }

    PanelToolTip {
        owner: root
        text: qsTr("Whisper language")
        hovered: hover.hovered
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Repeater {
            model: root.model.languageOptions

            RowLayout {
                id: segment

                required property var modelData

                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0

                FocusButton {
                    objectName: "language-" + segment.modelData.value
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    checkable: true
                    checked: segment.modelData.selected
                    accessibleRole: Accessible.RadioButton
                    Accessible.name: segment.modelData.label
                    onClicked: root.model.selectLanguage(segment.modelData.value)

                    background: Rectangle {
                        color: segment.modelData.selected ? Style.whiteFill22 : "transparent"
                    }
                    contentItem: Text {
                        text: segment.modelData.label
                        font: Style.font(10, Font.DemiBold)
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 8
                        color: segment.modelData.selected ? "white" : Style.panelSecondaryText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        Accessible.ignored: true
                    }
                }

                Rectangle {
                    visible: segment.modelData.separatorAfter
                    Layout.fillHeight: true
                    implicitWidth: 1
                    color: Style.overlayControlFill
                }
            }
        }
    }
}
