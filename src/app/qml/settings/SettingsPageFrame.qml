// The column of the selected page: the page with margins of 28 left and right and 24 top and
// bottom, on the window's background. A page that scrolls sits in a vertical scroll view, at most
// 860 wide and aligned left; the Recaps page fills the column instead. Each switch makes the page
// afresh over the models the root made for it. Tab scrolls the page to the control it reaches.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Murmelvane

Rectangle {
    id: frame

    required property SettingsRootModel root

    color: Style.pageFill

    function load() {
        scrolled.source = "";
        filled.source = "";
        // A new page starts at its top, not where the last one was scrolled to.
        (scroll.contentItem as Flickable).contentY = 0;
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
        contentHeight: scrolled.height + 2 * Style.pageVerticalMargin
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
            x: Style.pageHorizontalMargin
            y: Style.pageVerticalMargin
            width: Math.min(Style.pageMaximumWidth, scroll.availableWidth) - 2 * Style.pageHorizontalMargin
        }
    }

    FocusScroller {
        flickable: scroll.contentItem as Flickable
    }

    Loader {
        id: filled

        objectName: "filledPage"
        visible: !frame.root.pageScrolls
        anchors.fill: parent
        anchors.leftMargin: Style.pageHorizontalMargin
        anchors.rightMargin: Style.pageHorizontalMargin
        anchors.topMargin: Style.pageVerticalMargin
        anchors.bottomMargin: Style.pageVerticalMargin
    }
}
