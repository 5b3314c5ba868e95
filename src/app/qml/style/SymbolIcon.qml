// A symbol of the desktop's icon theme, in one colour (or own artwork in its own colours), square,
// `size` pixels wide. Decorative: a person reads the text or the control's name beside it.
// Symbols are drawn off the GUI thread; a symbol in a new colour (a hover) replaces the old one
// only once it is drawn, so it never blinks out.
import QtQuick
import Murmelvane

Item {
    id: root

    property string symbol
    property color color: Style.primaryText
    property int size: 16
    // Own artwork (a logo) keeps its colours.
    property bool ownColors: false
    readonly property string source: symbol.length === 0 ? "" : ownColors ? Style.symbolSource(symbol)
                                                                          : Style.symbolSource(symbol, color)
    // The shown image's: Image.Ready once the symbol is drawn.
    readonly property int status: first.visible ? first.status : second.status

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    // The image that is not shown loads the new source; it is shown once ready. When it already
    // holds that source (a symbol changed and changed back: the record button's microphone after
    // the stop square), setting it again changes nothing and it would never report ready, so it
    // is shown at once.
    onSourceChanged: {
        const shown = first.visible ? first : second
        const hidden = first.visible ? second : first
        if (String(hidden.source) === source && hidden.status !== Image.Loading) {
            hidden.visible = true
            shown.visible = false
        } else {
            hidden.source = source
        }
    }
    Component.onCompleted: first.source = source

    Image {
        id: first
        anchors.fill: parent
        sourceSize.width: root.size
        sourceSize.height: root.size
        fillMode: Image.PreserveAspectFit
        smooth: true
        onStatusChanged: if (status !== Image.Loading && String(source) === root.source) { visible = true; second.visible = false }
    }

    Image {
        id: second
        anchors.fill: parent
        visible: false
        sourceSize.width: root.size
        sourceSize.height: root.size
        fillMode: Image.PreserveAspectFit
        smooth: true
        onStatusChanged: if (status !== Image.Loading && String(source) === root.source) { visible = true; first.visible = false }
    }
}
