// One audio source's mix level: its symbol, its name, a slider and the level in percent.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Murmelvane

SettingsInsetRow {
    id: mixRow
    property string symbol
    property string label
    property real level
    property string percent
    signal moved(real value)
    contentItem: RowLayout {
        spacing: 10
        SettingsSymbolTile {
            symbol: mixRow.symbol
            tint: Style.secondaryText
            fill: Style.insetFill
            radius: Style.rowRadius
        }
        Text {
            Layout.preferredWidth: 92
            text: mixRow.label
            font: Style.footnoteSemibold
            color: Style.primaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        SchemeSlider {
            objectName: "mixLevel"
            Layout.fillWidth: true
            from: 0
            to: 1.5
            stepSize: 0.05
            value: mixRow.level
            onMoved: mixRow.moved(value)
            Accessible.name: mixRow.label + " level"
        }
        Text {
            Layout.preferredWidth: 42
            horizontalAlignment: Text.AlignRight
            text: mixRow.percent
            font: Style.captionMonospacedFont
            color: Style.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: mixRow.label + " " + text
        }
    }
}
