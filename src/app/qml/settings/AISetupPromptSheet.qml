// The sheet that helps set up an agent found not ready: the heading, one sentence, the setup
// prompt in a scrolling box (selectable), "Copy Prompt" (Return; it has the focus when the sheet
// comes) and "Close" (Escape). It is shown while the controller's flag for the agent is set; any
// way it goes away clears the flag.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

SchemeDialog {
    id: root

    required property AISetupPromptSheetModel model

    // The sheet's name for a person; its heading is drawn below.
    title: model.title
    closePolicy: Popup.CloseOnEscape
    padding: 18
    width: model.sheetWidth
    height: Math.max(model.minHeight, implicitHeight)
    focus: true

    // The flag decides; a sheet closed by Escape or "Close" clears it.
    function follow() {
        if (model.shown && !visible)
            open();
        else if (!model.shown && visible)
            close();
    }

    Component.onCompleted: follow()
    onClosed: if (model.shown) model.close()

    Connections {
        target: root.model

        function onShownChanged() {
            root.follow();
        }
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.opened
        onActivated: root.model.copyPrompt()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 14

        RowLayout {
            Layout.fillWidth: true

            SymbolIcon {
                symbol: "exclamationmark.triangle.fill"
                size: Style.symbolSize(Style.headlineFont.pixelSize)
                color: Style.orangeText
            }

            Text {
                objectName: "title"
                text: root.model.title
                font: Style.headlineFont
                color: Style.orangeText
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            Item {
                Layout.fillWidth: true
            }

            AISheetButton {
                objectName: "close"
                text: "Close"
                onClicked: root.model.close()
            }
        }

        Text {
            objectName: "message"
            Layout.fillWidth: true
            text: root.model.message
            font: Style.subheadlineFont
            color: Style.secondaryText
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        ScrollView {
            id: box

            objectName: "promptBox"
            // The prompt wraps to the box: its width must not come from the text's own, which
            // depends on the width it is given.
            contentWidth: availableWidth
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 220
            clip: true
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            ScrollBar.vertical: ScrollBar {
                parent: box
                x: box.width - width
                height: box.availableHeight
                policy: ScrollBar.AlwaysOn
                Accessible.name: "Scroll the prompt"
            }

            background: Rectangle {
                radius: Style.rowRadius
                color: Qt.rgba(Style.secondaryText.r, Style.secondaryText.g, Style.secondaryText.b, 0.08)
            }

            TextArea {
                objectName: "prompt"
                text: root.model.prompt
                font: Style.captionMonospacedFont
                color: Style.primaryText
                wrapMode: TextEdit.Wrap
                readOnly: true
                selectByMouse: true
                selectionColor: Style.accent
                selectedTextColor: "white"
                padding: 10
                background: null
                Accessible.role: Accessible.StaticText
                Accessible.name: "Setup prompt"
                Accessible.description: text
            }
        }

        RowLayout {
            Layout.fillWidth: true

            Item {
                Layout.fillWidth: true
            }

            AISheetButton {
                objectName: "copy"
                text: "Copy Prompt"
                systemImage: "doc.on.doc"
                isDefault: true
                // The keys' first holder, as in a stock sheet: a screen reader hears the default
                // button when the sheet comes.
                focus: true
                onClicked: root.model.copyPrompt()
            }
        }
    }
}
