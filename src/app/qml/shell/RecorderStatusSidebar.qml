// The main window's recorder column, 214 wide: the record card on top, what the next recording
// will do with the recordings still being processed and the last result in the middle (scrolling,
// with its scroll bar shown, when the window is short), and the key hints, the data folder and the version at the bottom.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

Rectangle {
    id: root

    required property RecorderStatusModel model
    readonly property color tint: Style.named[model.tintName]

    objectName: "recorderColumn"
    implicitWidth: 214
    color: Style.sidebarFill
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Recorder")

    Component.onCompleted: root.model.appear()

    ColumnLayout {
        id: column

        anchors.fill: parent
        anchors.leftMargin: 13
        anchors.rightMargin: 13
        anchors.topMargin: 16
        anchors.bottomMargin: 16
        spacing: 12

        RecorderRecordCard {
            Layout.fillWidth: true
            model: root.model
        }

        Flickable {
            id: scroller

            objectName: "recorderScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: middle.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            // Shown whenever the middle does not fit (the smallest window cuts the last result's
            // card), in the column's trailing margin, so that a person sees there is more below.
            ScrollBar.vertical: ScrollBar {
                objectName: "recorderScrollBar"
                parent: root
                x: root.width - width - 2
                y: column.y + scroller.y
                height: scroller.height
                policy: scroller.contentHeight > scroller.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                Accessible.name: qsTr("Scroll the recorder column")
            }

            ColumnLayout {
                id: middle

                width: scroller.width
                spacing: 12

                RecorderNextRecording {
                    Layout.fillWidth: true
                    model: root.model
                }

                RecorderProcessingCard {
                    Layout.fillWidth: true
                    visible: root.model.showsProcessingCard
                    model: root.model
                }

                RecorderLastResultCard {
                    Layout.fillWidth: true
                    visible: root.model.hasLastResult
                    model: root.model
                }
            }
        }

        RecorderSidebarFooter {
            Layout.fillWidth: true
            model: root.model
        }
    }

    FocusScroller {
        flickable: scroller
    }

    // The trailing edge: a hairline between the column and the navigation.
    Rectangle {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.08)
    }
}
