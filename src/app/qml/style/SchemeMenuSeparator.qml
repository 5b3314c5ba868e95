// A menu's separator line in the scheme's colours (see SchemeMenu).
import QtQuick
import QtQuick.Controls
import Murmelvane

MenuSeparator {
    palette.mid: Style.menuStroke
}
