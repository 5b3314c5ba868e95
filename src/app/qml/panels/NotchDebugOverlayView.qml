// The notch debug strip: transparent across the top of the screen, with the notice that the screen
// reports no camera housing (this desktop never reports one).
import QtQuick
import Murmelvane

Window {
    id: root

    // The housing in the screen's coordinates, when the screen reports one.
    property var notchRect

    title: "Notch"
    color: "transparent"

    Rectangle {
        objectName: "notice"
        x: root.width / 2 - width / 2
        y: 38 - height / 2
        width: noticeText.implicitWidth + 24
        height: noticeText.implicitHeight + 12
        radius: height / 2
        color: Style.alpha(Style.shade, 0.72)
        Accessible.role: Accessible.StaticText
        Accessible.name: noticeText.text

        Text {
            id: noticeText

            anchors.centerIn: parent
            text: "No notch reported by the screen"
            font.family: "monospace"
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: "yellow"
            Accessible.ignored: true
        }
    }
}
