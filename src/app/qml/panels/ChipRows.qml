// Chips in rows 4 pixels apart, each row's chips 6 apart and centred on the row, broken by the
// shared row plan for the overlay's width. `chip` makes one chip; it is given its text as modelData.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    property var tags: []
    property Component chip

    spacing: 4

    Repeater {
        model: Style.flowRows(root.tags, Style.chipRowWidth)

        RowLayout {
            id: row

            required property var modelData

            spacing: 6

            Repeater {
                model: row.modelData
                delegate: root.chip
            }
        }
    }
}
