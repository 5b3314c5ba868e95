// The attached items as chips in rows; removing a chip asks for that item's removal.
pragma ComponentBehavior: Bound

import QtQuick

ChipRows {
    id: root

    signal remove(string tag)

    chip: TagChipView {
        required property string modelData

        tag: modelData
        onRemove: root.remove(modelData)
    }
}
