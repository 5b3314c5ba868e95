// One of the Recaps page's alerts: a title, a message, and one or two buttons. It is shown while
// `shown` holds; Return chooses the first button, Escape the second (or the only one).
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

SchemeDialog {
    id: root

    property string message
    property bool shown: false
    property string acceptText: "OK"
    property string rejectText
    property bool destructive: false

    parent: Overlay.overlay
    padding: 18
    width: 380
    closePolicy: Popup.CloseOnEscape

    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    // Escape closes the dialog; the page hears it as the second button.
    onClosed: if (shown) rejected()

    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        Text {
            objectName: "alertTitle"
            Layout.fillWidth: true
            text: root.title
            font: Style.headlineFont
            // Set, not inherited: text inside a popup keeps the style's light colours.
            color: Style.primaryText
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Label {
            objectName: "alertMessage"
            Layout.fillWidth: true
            text: root.message
            font: Style.footnoteFont
            color: Style.secondaryText
            wrapMode: Text.WordWrap
            Accessible.name: text
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item {
                Layout.fillWidth: true
            }
            SchemeButton {
                objectName: "alertReject"
                visible: root.rejectText.length > 0
                text: root.rejectText
                Accessible.name: text
                onClicked: root.rejected()
            }
            SchemeButton {
                objectName: "alertAccept"
                text: root.acceptText
                highlighted: true
                focus: true
                tint: root.destructive ? Style.redFill : Style.accentFill
                Accessible.name: text
                onClicked: root.accepted()
            }
        }
    }
}
