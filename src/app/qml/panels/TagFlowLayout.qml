// The overlay's attached tags: the chips in rows, as FlowLayoutView lays them out.
import QtQuick

FlowLayoutView {}
