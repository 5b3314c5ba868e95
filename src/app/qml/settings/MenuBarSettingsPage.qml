// The Tray page: what the tray icon's tooltip says about the next meeting, how the tray menu
// lists upcoming meetings, and a preview of both. Every control stores its change at once; a
// disabled one keeps and shows its value.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property MenuBarSettingsModel model

    spacing: 16
    Component.onCompleted: root.model.pageShown()

    component PageToggle: SchemeSwitch {
        Layout.fillWidth: true
        Accessible.name: text
    }

    component PreviewRow: Rectangle {
        id: previewRow
        property string label
        property string value
        Layout.fillWidth: true
        implicitHeight: previewContent.implicitHeight + 18
        radius: Style.rowRadius
        color: Style.insetFill

        RowLayout {
            id: previewContent
            anchors.fill: parent
            anchors.margins: 9
            spacing: 8
            Label {
                Layout.preferredWidth: 78
                text: previewRow.label
                font.weight: Font.DemiBold
                color: Style.secondaryText
            }
            Label {
                objectName: previewRow.label === "Tray" ? "statusItemExample" : "menuItemExample"
                Layout.fillWidth: true
                text: previewRow.value
                font.weight: Font.DemiBold
                elide: Text.ElideMiddle
                color: Style.primaryText
                Accessible.name: previewRow.label + ": " + text
            }
        }
    }

    SettingsPageHeader {
        Layout.fillWidth: true
        title: "Tray"
        subtitle: "Control how Murmelvane appears in the tray"
        systemImage: "menubar.rectangle"
    }

    SettingsCard {
        Layout.fillWidth: true
        ColumnLayout {
            anchors.fill: parent
            spacing: 12
            SettingsSubsectionHeader {
                Layout.fillWidth: true
                title: "Status item"
                subtitle: "What the Murmelvane icon tells about your next meeting"
                systemImage: "waveform.badge.magnifyingglass"
            }
            PageToggle {
                objectName: "showNextMeetingInTitle"
                text: "Show next meeting in the tray"
                isOn: root.model.showNextMeetingInTitle
                onToggled: root.model.showNextMeetingInTitle = checked
            }
            PageToggle {
                objectName: "showMeetingTitleInTitle"
                text: "Include meeting title"
                enabled: root.model.showNextMeetingInTitle
                isOn: root.model.showMeetingTitleInTitle
                onToggled: root.model.showMeetingTitleInTitle = checked
            }
            Label {
                Layout.fillWidth: true
                text: "Turn this off if you want the icon to stay quiet unless you open the menu."
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: Style.secondaryText
            }
        }
    }

    SettingsCard {
        Layout.fillWidth: true
        ColumnLayout {
            anchors.fill: parent
            spacing: 12
            SettingsSubsectionHeader {
                Layout.fillWidth: true
                title: "Calendar menu"
                subtitle: "Customize upcoming meetings inside the dropdown"
                systemImage: "calendar"
            }
            PageToggle {
                objectName: "showCalendarSection"
                text: "Show upcoming meetings"
                isOn: root.model.showCalendarSection
                onToggled: root.model.showCalendarSection = checked
            }
            PageToggle {
                objectName: "compactCalendarSection"
                text: "Compact meeting list"
                enabled: root.model.showCalendarSection
                isOn: root.model.compactCalendarSection
                onToggled: root.model.compactCalendarSection = checked
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Style.cardStroke
            }
            ColumnLayout {
                objectName: "details"
                Layout.fillWidth: true
                spacing: 10
                enabled: root.model.showCalendarSection
                PageToggle {
                    objectName: "showMeetingTitleInMenu"
                    text: "Show meeting title"
                    isOn: root.model.showMeetingTitleInMenu
                    onToggled: root.model.showMeetingTitleInMenu = checked
                }
                PageToggle {
                    objectName: "showMeetingTimeInMenu"
                    text: "Show start time"
                    isOn: root.model.showMeetingTimeInMenu
                    onToggled: root.model.showMeetingTimeInMenu = checked
                }
                PageToggle {
                    objectName: "showMeetingDurationInMenu"
                    text: "Show duration"
                    isOn: root.model.showMeetingDurationInMenu
                    onToggled: root.model.showMeetingDurationInMenu = checked
                }
            }
            RowLayout {
                Layout.fillWidth: true
                enabled: root.model.showCalendarSection
                Label {
                    text: "Maximum meetings"
                    font.weight: Font.DemiBold
                    color: Style.primaryText
                }
                Item {
                    Layout.fillWidth: true
                }
                SchemeComboBox {
                    id: maxMeetingsPicker

                    objectName: "maxMeetingsInMenu"
                    Layout.preferredWidth: 90
                    model: root.model.maxMeetingsChoices
                    currentIndex: root.model.maxMeetingsChoiceIndex
                    displayText: currentIndex < 0 ? String(root.model.maxMeetingsInMenu) : currentText
                    Accessible.name: "Maximum meetings"
                    onActivated: index => root.model.maxMeetingsInMenu = root.model.maxMeetingsChoices[index]
                }
            }
        }
    }

    SettingsCard {
        Layout.fillWidth: true
        ColumnLayout {
            anchors.fill: parent
            spacing: 10
            SettingsSubsectionHeader {
                Layout.fillWidth: true
                title: "Preview"
                subtitle: "Example of the current tray wording"
                systemImage: "eye"
            }
            PreviewRow {
                label: "Tray"
                value: root.model.statusItemExample
            }
            PreviewRow {
                label: "Menu item"
                value: root.model.menuItemExample
            }
        }
    }
}
