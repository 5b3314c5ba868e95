// The column of the selected page: the page with margins of 28 left and right and 24 top and
// bottom, on the window's background. A page that scrolls sits in a vertical scroll view, at most
// 860 wide and aligned left; the Recaps page fills the column instead. Each switch makes the page
// afresh over the models the root made for it.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Murmelvane

Rectangle {
    id: frame

    required property SettingsRootModel root

    color: Style.dark ? Style.hex("#08080A") : Style.hex("#F2F2F4")

    function load() {
        scrolled.source = "";
        filled.source = "";
        (root.pageScrolls ? scrolled : filled).setSource(root.pageSource, root.pageProperties);
    }

    Component.onCompleted: load()

    Connections {
        target: frame.root

        function onPageChanged() {
            frame.load();
        }
    }

    ScrollView {
        id: scroll

        objectName: "pageScroll"
        anchors.fill: parent
        visible: frame.root.pageScrolls
        contentWidth: availableWidth
        contentHeight: scrolled.height + 48
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        ScrollBar.vertical: ScrollBar {
            parent: scroll
            x: scroll.width - width
            height: scroll.availableHeight
            policy: ScrollBar.AsNeeded
            Accessible.name: "Scroll the page"
        }

        Loader {
            id: scrolled

            objectName: "scrolledPage"
            x: 28
            y: 24
            width: Math.min(860, scroll.availableWidth) - 56
        }
    }

    Loader {
        id: filled

        objectName: "filledPage"
        visible: !frame.root.pageScrolls
        anchors.fill: parent
        anchors.leftMargin: 28
        anchors.rightMargin: 28
        anchors.topMargin: 24
        anchors.bottomMargin: 24
    }
}
