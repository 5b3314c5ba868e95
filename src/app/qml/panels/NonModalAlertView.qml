// One alert's window: the style's symbol beside the title and the message (selectable, wrapping,
// so a long one makes the window taller, never wider), and the buttons at the right, the first of
// the list rightmost and drawn as the default one, which has the focus when the alert comes. Return
// presses it (or the button that has the focus from Tab); Escape closes the alert as its close
// button does.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

Window {
    id: root

    required property NonModalAlertModel model
    // What a screen reader hears the window as (WindowAccessibility): a dialog, which it reads out
    // when it comes; as an alert, the bridge would place what it holds on the screen, not in it.
    readonly property int accessibleRole: Accessible.Dialog

    // As tall as the message needs, and no other size: the limits move with it, lifted first so
    // that the old ones never clamp the new height.
    readonly property int fittingHeight: content.implicitHeight + content.y + 18

    function fitHeight() {
        minimumHeight = 0
        maximumHeight = 16777215
        height = fittingHeight
        minimumHeight = fittingHeight
        maximumHeight = fittingHeight
    }

    title: model.title
    width: model.windowWidth
    minimumWidth: model.windowWidth
    maximumWidth: model.windowWidth
    color: Style.windowFill
    onFittingHeightChanged: fitHeight()
    Component.onCompleted: fitHeight()

    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: root.model.pressDefault()
    }
    // Escape closes the alert as the window's close button does: no button's action runs.
    Shortcut {
        sequence: "Escape"
        onActivated: root.close()
    }

    ColumnLayout {
        id: content

        x: 20
        y: 28
        width: root.width - 40
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            // The message wraps within the window, whatever the buttons need.
            Layout.maximumWidth: content.width
            spacing: 12

            SymbolIcon {
                objectName: "symbol"
                Layout.alignment: Qt.AlignTop
                symbol: Style.alertSymbol(root.model.styleName)
                size: Style.symbolSize(26)
                color: Style.alertColor(root.model.styleName)
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 6

                Text {
                    objectName: "title"
                    Layout.fillWidth: true
                    text: root.model.title
                    font: Style.headlineFont
                    color: Style.primaryText
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                TextEdit {
                    objectName: "message"
                    Layout.fillWidth: true
                    text: root.model.message
                    font: Style.calloutFont
                    color: Style.secondaryText
                    wrapMode: TextEdit.Wrap
                    readOnly: true
                    selectByMouse: true
                    selectionColor: Style.accent
                    selectedTextColor: "white"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Keys.onReturnPressed: root.model.pressDefault()
                    Keys.onEnterPressed: root.model.pressDefault()
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Item {
                Layout.fillWidth: true
            }

            Repeater {
                model: root.model.buttons

                SchemeButton {
                    id: button

                    required property var modelData

                    objectName: "button" + modelData.index
                    text: modelData.title
                    font: Style.calloutFont
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 6
                    bottomPadding: 6
                    Accessible.name: text
                    onClicked: root.model.press(modelData.index)

                    highlighted: modelData.isDefault
                    // The keys' first holder, as in a stock dialog: a screen reader hears the
                    // default button when the alert comes, and Space presses it too.
                    focus: modelData.isDefault
                    contentItem: Text {
                        text: button.text
                        font: button.font
                        color: button.filled ? Style.onFillText : Style.primaryText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
