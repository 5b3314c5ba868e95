// The Google Drive logo, fitted into `imageSize` and centred in a `size` square, on a faint rounded
// background when asked.
import QtQuick
import Murmelvane

Item {
    id: root

    property int size: 28
    property int imageSize: 18
    property int cornerRadius: Style.tileRadius
    property bool showsBackground: false

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: "Google Drive"

    Rectangle {
        visible: root.showsBackground
        anchors.fill: parent
        radius: root.cornerRadius
        color: Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.05)
    }

    SymbolIcon {
        anchors.centerIn: parent
        symbol: "GoogleDrive"
        ownColors: true
        size: root.imageSize
    }
}
