// The Advanced page: its header and the advanced settings' six cards.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property AdvancedSettingsModel model
    required property RecordingAlarmSettingsSectionModel alarms

    spacing: 16

    SettingsPageHeader {
        Layout.fillWidth: true
        title: "Advanced"
        subtitle: "System tools and diagnostics"
        systemImage: "gearshape.2"
    }

    AdvancedSettingsView {
        Layout.fillWidth: true
        model: root.model
        alarms: root.alarms
    }
}
