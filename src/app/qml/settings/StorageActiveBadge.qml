// The "Active" badge of the folder new recordings go to: green text on a green capsule.
import QtQuick
import QtQuick.Controls
import Murmelvane

Label {
    text: "Active"
    font: Style.footnoteSemibold
    color: Style.greenText
    leftPadding: 7
    rightPadding: 7
    topPadding: 3
    bottomPadding: 3
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    background: Rectangle {
        radius: height / 2
        color: Qt.rgba(Style.green.r, Style.green.g, Style.green.b, 0.12)
    }
}
