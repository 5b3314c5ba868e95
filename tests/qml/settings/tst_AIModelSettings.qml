// shares: gemini-key
// The AI page over its real model and the real engine in a home of its own: with no provider
// stored the Gemini tile and section show and nothing is written; a click on a tile stores the
// provider and switches the section; the output limit takes "+5", ignores "12a" and refuses 0 and
// -1 with the reason, and shows the stored limit again once the field is left; the temperature
// shows one decimal and its slider fills in the accent, light and dark; the custom Gemini model row opens from the picker with an empty field and a
// trimmed id becomes the active model; the OpenAI key entry enables "Save" only with a key typed.
// Screenshots of every section, light and dark.
import QtQuick
import QtQuick.Controls
import QtTest
import Murmelvane
import MurmelvaneTestViews
import MurmelvaneUiTest

Item {
    id: root
    width: 680
    height: 1000

    ViewTestCase {
        id: testCase
        name: "AIModelSettings"
        when: windowShown

        property var model: null

        Component {
            id: page
            Rectangle {
                property alias view: view
                width: 640
                height: view.implicitHeight + 40
                color: Style.windowFill
                AIModelSettingsView {
                    id: view
                    x: 20
                    y: 20
                    width: 600
                    model: testCase.model
                }
            }
        }

        function initTestCase() {
            model = UiTest.create("AIModelSettingsModel")
            verify(model)
            model.load()
        }

        function made() {
            const host = createTemporaryObject(page, root)
            verify(host)
            waitForRendering(host)
            return host
        }

        // The one section shown.
        function section(host) {
            const column = findChild(host.view, "section")
            for (let i = 0; i < column.children.length; ++i)
                if (column.children[i].visible)
                    return column.children[i]
            return null
        }

        function tile(host, provider) {
            return findChild(findChild(host.view, "tile-" + provider), "tile")
        }

        function settled(item) {
            // Symbols are drawn off the GUI thread: wait until none is loading.
            tryVerify(() => !loading(item), 5000)
            waitForRendering(item)
        }

        function loading(item) {
            if (item.status !== undefined && item.symbol !== undefined && item.status === Image.Loading)
                return true
            for (let i = 0; i < item.children.length; ++i)
                if (loading(item.children[i]))
                    return true
            return false
        }

        function test_1_noProviderStoredShowsGeminiAndWritesNothing() {
            const host = made()
            compare(model.selectedProvider, "gemini")
            compare(model.controller.activeModelId.length > 0, true)
            verify(findChild(section(host), "modelSettings"))
            verify(findChild(host.view, "tile-gemini").selected)
            verify(!findChild(host.view, "tile-codex").selected)
            // Codex's badge shows whichever provider is chosen.
            verify(findChild(findChild(host.view, "tile-codex"), "badge").visible)
            verify(!findChild(findChild(host.view, "tile-openai"), "badge").visible)
            // As narrow as the window lets the page be, the badge's pill holds its whole text and
            // stays inside its tile.
            for (const width of [600, 413]) {
                host.view.width = width
                waitForRendering(host)
                const badge = findChild(findChild(host.view, "tile-codex"), "badge")
                const left = badge.mapToItem(host.view, 0, 0).x
                const codex = tile(host, "codex")
                const tileLeft = codex.mapToItem(host.view, 0, 0).x
                verify(left >= tileLeft && left + badge.width <= tileLeft + codex.width,
                       width + ": the badge " + left + "+" + badge.width + " leaves its tile " + tileLeft + "+"
                       + codex.width)
                verify(badge.contentWidth <= badge.width - badge.leftPadding - badge.rightPadding + 0.5,
                       width + ": the badge's text " + badge.contentWidth + " is wider than its pill " + badge.width)
            }
            host.view.width = 600
            waitForRendering(host)
            // No key stored, no check done: no status and no message.
            // (A keychain that cannot be read shows its reason here: the message says which.)
            verify(!findChild(section(host), "keyBadge").visible, "status: " + model.geminiKeyStatus + ": "
                   + findChild(section(host), "keyMessage").text)
            verify(!findChild(section(host), "keyMessage").visible, findChild(section(host), "keyMessage").text)
            verify(!findChild(section(host), "verify").enabled)
            settled(host)
            UiTest.shoot(host, "AIModelSettings", "gemini")
        }

        function test_2_outputLimitAndTemperature() {
            const host = made()
            const field = findChild(section(host), "maxTokens")
            const message = findChild(section(host), "maxTokensMessage")
            verify(field)
            field.forceActiveFocus()
            field.selectAll()
            keyClick("+")
            keyClick("5")
            compare(model.maxTokensText, "5")
            keyClick("a")
            compare(field.text, "+5a")
            compare(model.maxTokensText, "5")
            compare(message.visible, false)
            field.selectAll()
            keyClick("0")
            compare(model.maxTokensText, "5")
            verify(message.visible)
            verify(message.text.length > 0, "a refused limit says why")
            field.selectAll()
            keyClick("-")
            keyClick("1")
            compare(model.maxTokensText, "5")
            field.selectAll()
            keyClick("1")
            keyClick("2")
            keyClick("a")
            compare(model.maxTokensText, "12")
            // Left, the field shows the stored limit again.
            findChild(section(host), "temperature").forceActiveFocus()
            compare(field.text, "12")
            model.editMaxTokens("8192")

            model.temperature = 1
            compare(findChild(section(host), "temperatureText").text, "1.0")
            // The slider's fill up to the handle: near-black on the light page in the basic style.
            const slider = findChild(section(host), "temperature")
            for (const dark of [false, true, false]) {
                UiTest.setDark(dark)
                tryVerify(() => Style.dark === dark)
                waitForRendering(host)
                const y = slider.height / 2
                const fill = UiTest.colorAt(slider, slider.leftPadding + slider.position * slider.availableWidth / 2, y)
                const under = UiTest.colorAt(slider, 1, y)
                verify(UiTest.colorNear(fill, Style.accent, 3), (dark ? "dark: " : "light: ") + "the fill " + fill)
                verify(UiTest.contrast(fill, under) >= 3, (dark ? "dark: " : "light: ") + "the fill " + fill
                       + " on " + under)
            }
            model.temperature = 0.2
            compare(findChild(section(host), "temperatureText").text, "0.2")
        }

        function test_3_aCustomGeminiModelFromThePicker() {
            const host = made()
            const picker = findChild(section(host), "geminiModel")
            const before = model.controller.activeModelId
            verify(!findChild(section(host), "customRow").visible)
            compare(picker.displayText, picker.textAt(picker.currentIndex))
            const custom = picker.indexOfValue("__custom_gemini_model__")
            verify(custom > 0)
            compare(picker.textAt(custom), "Custom model ID...")
            picker.activated(custom)
            verify(findChild(section(host), "customRow").visible)
            compare(findChild(section(host), "customField").text, "")
            compare(model.controller.activeModelId, before)
            verify(!findChild(section(host), "useCustom").enabled)
            const field = findChild(section(host), "customField")
            field.forceActiveFocus()
            for (const key of "  my-model ")
                keyClick(key)
            verify(findChild(section(host), "useCustom").enabled)
            mouseClick(findChild(section(host), "useCustom"))
            compare(model.controller.activeModelId, "my-model")
            compare(picker.displayText, "Custom: my-model")
            compare(findChild(section(host), "price").text, "Custom model: pricing is not estimated.")
            compare(findChild(section(host), "temperatureText").text, "0.2")
            verify(findChild(section(host), "customRow").visible)
            settled(host)
            UiTest.shoot(host, "AIModelSettings", "gemini-custom")
            // Back to a recommended model: the row goes.
            picker.activated(0)
            verify(!findChild(section(host), "customRow").visible)
        }

        function test_4_eachProviderItsSection_data() {
            return [
                { tag: "codex", provider: "codex", probe: "codexSpeed" },
                { tag: "claude", provider: "claude", probe: "claudeEffort" },
                { tag: "antigravity", provider: "antigravity", probe: "antigravityModel" },
                { tag: "openai", provider: "openai", probe: "openaiModel" },
                { tag: "gemini", provider: "gemini", probe: "geminiModel" }
            ]
        }

        function test_4_eachProviderItsSection(data) {
            const host = made()
            mouseClick(tile(host, data.provider))
            compare(model.selectedProvider, data.provider)
            // The stored preference is announced to the views on the next turn of the loop.
            tryCompare(findChild(host.view, "tile-" + data.provider), "selected", true)
            verify(findChild(section(host), data.probe))
            verify(findChild(section(host), "template"))
            if (data.provider !== "gemini" && data.provider !== "openai") {
                const status = findChild(section(host), "pill")
                verify(status)
                // The check that choosing the agent started (none is installed here) ends.
                tryVerify(() => findChild(section(host), "verify").enabled, 20000)
                compare(findChild(section(host), "details").visible, findChild(section(host), "pill").text !== "Not checked")
            }
            settled(host)
            UiTest.shoot(host, "AIModelSettings", data.tag)
        }

        function test_5_theOpenAIKeyEntry() {
            const host = made()
            mouseClick(tile(host, "openai"))
            tryCompare(findChild(host.view, "tile-openai"), "selected", true)
            const save = findChild(section(host), "save")
            verify(findChild(section(host), "keyEntry").visible)
            verify(!findChild(section(host), "savedKey").visible)
            verify(!findChild(section(host), "keyBadge").visible)
            verify(save)
            verify(!save.enabled)
            const field = findChild(section(host), "keyField")
            compare(field.echoMode, TextInput.Password)
            field.forceActiveFocus()
            keyClick("s")
            keyClick("k")
            verify(save.enabled)
            // Return stores nothing.
            keyClick(Qt.Key_Return)
            compare(model.hasOpenAIKey, false)
            compare(model.openaiKeyInput, "sk")
            field.selectAll()
            keyClick(Qt.Key_Delete)
            verify(!save.enabled)
            mouseClick(tile(host, "gemini"))
            tryCompare(findChild(host.view, "tile-gemini"), "selected", true)
        }
    }
}
