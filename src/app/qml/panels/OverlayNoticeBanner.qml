// A floating panel's one-line notice: the style's coloured symbol (or `iconName`), the message cut
// with an ellipsis, then an optional round action button and an optional dismiss button. The
// banner keeps no state: its owner runs the action and removes it when dismissed.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    property string message
    // "warning", "info", "error" or "success".
    property string noticeStyle: "warning"
    property string iconName
    // The action button: its symbol (none when empty) and tooltip.
    property string actionSymbol
    property string actionHelp
    property bool showsDivider: false
    property bool dismissible: false
    readonly property color styleColor: Style.noticeColor(noticeStyle)

    signal actionTriggered()
    signal dismissed()

    spacing: 0

    Rectangle {
        objectName: "divider"
        visible: root.showsDivider
        Layout.fillWidth: true
        implicitHeight: 1
        color: Style.whiteFill15
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 14
        Layout.rightMargin: 14
        Layout.topMargin: 7
        Layout.bottomMargin: 7
        spacing: 8

        Item {
            Layout.alignment: Qt.AlignTop
            implicitWidth: leadingSymbol.implicitWidth
            implicitHeight: 20

            SymbolIcon {
                id: leadingSymbol
                objectName: "symbol"
                anchors.verticalCenter: parent.verticalCenter
                symbol: root.iconName.length > 0 ? root.iconName : Style.noticeSymbol(root.noticeStyle)
                size: Style.symbolSize(10)
                color: root.styleColor
            }
        }

        Text {
            objectName: "message"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignTop
            Layout.preferredHeight: 20
            verticalAlignment: Text.AlignVCenter
            text: root.message
            font: Style.font(11, Font.Medium)
            color: Style.panelText
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Item {
            visible: root.actionSymbol.length > 0
            Layout.minimumWidth: 8
            implicitWidth: 8
        }

        FocusButton {
            id: actionButton

            objectName: "action"
            focusRadius: width / 2
            visible: root.actionSymbol.length > 0
            Layout.alignment: Qt.AlignTop
            implicitWidth: 20
            implicitHeight: 20
            hoverEnabled: true
            Accessible.name: root.actionHelp
            onClicked: root.actionTriggered()

            PanelToolTip {
                owner: actionButton
                text: root.actionHelp
                hovered: actionButton.hovered
            }

            background: Rectangle {
                radius: width / 2
                color: Qt.rgba(root.styleColor.r, root.styleColor.g, root.styleColor.b, 0.95)
            }
            contentItem: Item {
                SymbolIcon {
                    anchors.centerIn: parent
                    symbol: root.actionSymbol
                    size: Style.symbolSize(9)
                    color: "black"
                }
            }
        }

        FocusButton {
            id: dismissButton

            objectName: "dismiss"
            focusRadius: width / 2
            visible: root.dismissible
            Layout.alignment: Qt.AlignTop
            implicitWidth: 20
            implicitHeight: 20
            hoverEnabled: true
            Accessible.name: qsTr("Dismiss")
            onClicked: root.dismissed()

            PanelToolTip {
                owner: dismissButton
                text: qsTr("Dismiss")
                hovered: dismissButton.hovered
            }

            background: Rectangle {
                radius: width / 2
                color: Style.alpha(Style.panelInk, 0.1)
            }
            contentItem: Item {
                SymbolIcon {
                    anchors.centerIn: parent
                    symbol: "xmark"
                    size: Style.symbolSize(8)
                    color: Style.panelSecondaryText
                }
            }
        }
    }
}
