// The dictation strip's window: frameless and transparent around the strip, its size the
// content's. It takes no keys.
import QtQuick
import Murmelvane

Window {
    id: root

    required property DictationOverlayModel model
    property alias content: strip

    title: "Dictation"
    color: "transparent"
    width: 520
    height: 72

    DictationOverlayView {
        id: strip

        anchors.fill: parent
        model: root.model
    }
}
