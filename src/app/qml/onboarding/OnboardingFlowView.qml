// The welcome window's content, 640×480: the current step's page, which slides in from the side
// it comes from, and the footer with the step dots, Back, and Skip and Next (Done on the last
// step). Return does Next (or Done), the left arrow Back.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

Rectangle {
    id: root

    required property OnboardingFlowModel flow
    // The page of each step, in the steps' order.
    readonly property var pages: ["OnboardingWelcomePage.qml", "OnboardingPermissionsPage.qml",
        "OnboardingTranscriptionPage.qml", "OnboardingRecapsPage.qml", "OnboardingImprovePage.qml",
        "OnboardingReadyPage.qml"]

    implicitWidth: 640
    implicitHeight: 480
    color: Style.pageFill

    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: root.flow.defaultAction()
    }
    Shortcut {
        sequence: "Left"
        onActivated: root.flow.goBack()
    }

    Connections {
        target: root.flow
        function onStepChanged() {
            // The page that leaves slides out as the new one slides in; a change while the last
            // one still runs starts the slide over.
            const forward = root.flow.isMovingForward
            slide.stop()
            outgoing.setSource(incoming.source, { flow: root.flow })
            incoming.setSource(root.pages[root.flow.step], { flow: root.flow })
            outSlide.from = 0
            outSlide.to = forward ? -pageArea.width : pageArea.width
            inSlide.from = forward ? pageArea.width : -pageArea.width
            inSlide.to = 0
            slide.start()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            id: pageArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            Layout.topMargin: 28
            clip: true

            Loader {
                id: outgoing
                width: pageArea.width
                height: pageArea.height
                visible: slide.running
            }

            Loader {
                id: incoming
                objectName: "currentPage"
                width: pageArea.width
                height: pageArea.height
                Component.onCompleted: incoming.setSource(root.pages[root.flow.step], { flow: root.flow })
            }

            ParallelAnimation {
                id: slide
                NumberAnimation { id: outSlide; target: outgoing; property: "x"; duration: Style.pageTransitionDuration; easing.type: Easing.InOutQuad }
                NumberAnimation { target: outgoing; property: "opacity"; from: 1; to: 0; duration: Style.pageTransitionDuration; easing.type: Easing.InOutQuad }
                NumberAnimation { id: inSlide; target: incoming; property: "x"; duration: Style.pageTransitionDuration; easing.type: Easing.InOutQuad }
                NumberAnimation { target: incoming; property: "opacity"; from: 0; to: 1; duration: Style.pageTransitionDuration; easing.type: Easing.InOutQuad }
                onStopped: {
                    incoming.x = 0
                    incoming.opacity = 1
                    // The page that left is not kept.
                    outgoing.source = ""
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            Layout.topMargin: 18
            Layout.bottomMargin: 18
            spacing: 12

            Row {
                objectName: "stepDots"
                spacing: 6
                Accessible.role: Accessible.StaticText
                Accessible.name: "Step " + (root.flow.step + 1) + " of " + root.flow.stepCount

                Repeater {
                    model: root.flow.stepCount
                    delegate: Rectangle {
                        required property int index
                        width: 6
                        height: 6
                        radius: Style.trackRadius
                        color: index === root.flow.step ? Style.accent
                                                        : Qt.rgba(Style.secondaryText.r, Style.secondaryText.g, Style.secondaryText.b, 0.28)
                    }
                }
            }

            Item {
                Layout.fillWidth: true
            }

            SchemeButton {
                objectName: "back"
                visible: root.flow.canGoBack
                text: "Back"
                Accessible.name: text
                onClicked: root.flow.goBack()
            }

            SchemeButton {
                objectName: "skip"
                visible: !root.flow.isLastStep
                flat: true
                text: "Skip"
                font: Style.footnoteFont
                Accessible.name: text
                onClicked: root.flow.finish()
            }

            SchemeButton {
                objectName: "next"
                visible: !root.flow.isLastStep
                highlighted: true
                text: "Next"
                Accessible.name: text
                onClicked: root.flow.goNext()
            }

            SchemeButton {
                objectName: "done"
                visible: root.flow.isLastStep
                highlighted: true
                text: "Done"
                Accessible.name: text
                onClicked: root.flow.finish()
            }
        }
    }
}
