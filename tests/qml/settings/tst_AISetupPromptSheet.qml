// The agents' setup sheets over the controller of a real AI page model: each opens while its
// flag is set, at its width and at least its height, with the prompt box never under 220 and "Copy
// Prompt" holding the keys; Escape
// and "Close" close it and clear the flag; "Copy Prompt" and Return put exactly the prompt on the
// clipboard (read back by pasting) and leave the sheet open. Screenshots light and dark.
import QtQuick
import QtQuick.Controls
import QtTest
import Murmelvane
import MurmelvaneTestViews
import MurmelvaneUiTest

Item {
    id: root
    width: 800
    height: 700

    ViewTestCase {
        id: testCase
        name: "AISetupPromptSheet"
        when: windowShown

        property var page: null

        Component {
            id: sheetComponent
            Rectangle {
                property alias sheet: sheet
                property alias pasted: pasted
                anchors.fill: parent
                color: Style.windowFill
                TextEdit {
                    id: pasted
                }
                AISetupPromptSheet {
                    id: sheet
                    model: UiTest.create("AISetupPromptSheetModel")
                }
            }
        }

        function initTestCase() {
            page = UiTest.create("AIModelSettingsModel")
            verify(page)
        }

        function made(agent) {
            const host = createTemporaryObject(sheetComponent, root)
            host.sheet.model.controller = page.controller
            host.sheet.model.agent = agent
            return host
        }

        function flag(agent) {
            return [page.controller.showCodexSetupPrompt, page.controller.showClaudeSetupPrompt,
                    page.controller.showAntigravitySetupPrompt][agent]
        }

        function setFlag(agent, value) {
            if (agent === AISetupAgent.Codex)
                page.controller.showCodexSetupPrompt = value
            else if (agent === AISetupAgent.Claude)
                page.controller.showClaudeSetupPrompt = value
            else
                page.controller.showAntigravitySetupPrompt = value
        }

        function clipboardText(host) {
            host.pasted.text = ""
            host.pasted.paste()
            return host.pasted.text
        }

        function test_eachAgentsSheet_data() {
            return [
                { tag: "codex", agent: AISetupAgent.Codex, title: "Codex needs setup", width: 560, height: 400 },
                { tag: "claude", agent: AISetupAgent.Claude, title: "Claude Code needs setup", width: 580, height: 420 },
                { tag: "antigravity", agent: AISetupAgent.Antigravity, title: "Antigravity needs setup", width: 560, height: 400 }
            ]
        }

        function test_eachAgentsSheet(data) {
            // The prompt's size must not feed back into itself through its box.
            failOnWarning(/Binding loop/)
            const host = made(data.agent)
            verify(!host.sheet.visible)
            setFlag(data.agent, true)
            tryVerify(() => host.sheet.opened)
            // The default button holds the keys as the sheet comes, as a stock sheet's does.
            tryVerify(() => findChild(host.sheet.contentItem, "copy").activeFocus)
            compare(findChild(host.sheet.contentItem, "title").text, data.title)
            compare(host.sheet.width, data.width)
            verify(host.sheet.height >= data.height, host.sheet.height)
            verify(findChild(host.sheet.contentItem, "promptBox").height >= 220)
            const prompt = findChild(host.sheet.contentItem, "prompt")
            compare(prompt.text, host.sheet.model.prompt)
            verify(prompt.text.length > 100)
            // A prompt longer than the box scrolls inside it; the sheet keeps its width.
            const box = findChild(host.sheet.contentItem, "promptBox")
            verify(prompt.implicitHeight > box.height)
            compare(host.sheet.width, data.width)
            // It wraps to the box: no line runs under the scroll bar or out of sight.
            verify(prompt.width > 0 && prompt.width <= box.availableWidth, prompt.width + " in " + box.availableWidth)
            verify(prompt.contentWidth <= prompt.width, prompt.contentWidth + " in " + prompt.width)
            waitForRendering(host)
            UiTest.shoot(host, "AISetupPromptSheet", data.tag)

            // Copy: exactly the prompt, whatever the clipboard held; the sheet stays open.
            host.pasted.text = "what the clipboard held"
            host.pasted.selectAll()
            host.pasted.copy()
            mouseClick(findChild(host.sheet.contentItem, "copy"))
            compare(clipboardText(host), host.sheet.model.prompt)
            verify(host.sheet.opened)
            verify(flag(data.agent))

            // "Close" clears the flag.
            mouseClick(findChild(host.sheet.contentItem, "close"))
            tryVerify(() => !host.sheet.visible)
            verify(!flag(data.agent))
        }

        function test_returnCopiesAndEscapeCloses() {
            const host = made(AISetupAgent.Codex)
            setFlag(AISetupAgent.Codex, true)
            tryVerify(() => host.sheet.opened)
            host.pasted.text = "before"
            host.pasted.selectAll()
            host.pasted.copy()
            keyClick(Qt.Key_Return)
            compare(clipboardText(host), host.sheet.model.prompt)
            verify(host.sheet.opened)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !host.sheet.visible)
            verify(!page.controller.showCodexSetupPrompt)
            // Set again, the sheet comes back.
            setFlag(AISetupAgent.Codex, true)
            tryVerify(() => host.sheet.opened)
            setFlag(AISetupAgent.Codex, false)
            tryVerify(() => !host.sheet.visible)
        }
    }
}
