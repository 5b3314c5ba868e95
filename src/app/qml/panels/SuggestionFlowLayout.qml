// Suggestions as chips in rows; clicking one asks for it to be added.
pragma ComponentBehavior: Bound

import QtQuick

ChipRows {
    id: root

    signal add(string tag)

    chip: SuggestionChipView {
        required property string modelData

        tag: modelData
        onAdd: root.add(modelData)
    }
}
