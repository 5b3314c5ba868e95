// One card of the Setup page: the step's symbol on a tile (green once ready), its title with the
// "Ready" or "Needs setup" badge, the detail line, and the step's buttons on the right.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

Rectangle {
    id: root

    property string symbol
    property string title
    property string detail
    property bool isReady
    // The telemetry card: an "Optional" badge and an outline that never turns green.
    property bool isOptional: false
    property color tint: isReady && !isOptional ? Style.green : Style.accent
    default property alias actions: actionRow.data
    // The red line under the detail of a failed setup.
    property string errorText

    Layout.fillWidth: true
    implicitHeight: content.implicitHeight + 24
    radius: Style.rowRadius
    color: Style.insetFill
    border.width: 1
    border.color: root.isReady && !root.isOptional ? Qt.rgba(Style.green.r, Style.green.g, Style.green.b, 0.18)
                                                 : Qt.rgba(Style.primaryText.r, Style.primaryText.g, Style.primaryText.b, 0.07)
    Accessible.role: Accessible.Grouping
    Accessible.name: root.title

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12

        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 32
            implicitHeight: 32
            radius: Style.rowRadius
            color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.1)

            SymbolIcon {
                anchors.centerIn: parent
                symbol: root.symbol
                size: 15
                color: root.tint
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 5

            RowLayout {
                spacing: 7

                Label {
                    objectName: "stepTitle"
                    text: root.title
                    font: Style.subheadlineSemibold
                    color: Style.primaryText
                    Accessible.name: text
                }

                Label {
                    id: badge
                    objectName: "badge"
                    readonly property color badgeColor: root.isOptional ? Style.secondaryText
                                                                        : root.isReady ? Style.greenText : Style.orangeText
                    text: root.isOptional ? "Optional" : root.isReady ? "Ready" : "Needs setup"
                    font: Style.caption2Font
                    color: badgeColor
                    leftPadding: 6
                    rightPadding: 6
                    topPadding: 2
                    bottomPadding: 2
                    background: Rectangle {
                        radius: height / 2
                        color: Qt.rgba(badge.badgeColor.r, badge.badgeColor.g, badge.badgeColor.b, 0.12)
                    }
                    Accessible.name: root.title + ": " + text
                }
            }

            Label {
                objectName: "stepDetail"
                Layout.fillWidth: true
                text: root.detail
                font: Style.footnoteFont
                color: Style.secondaryText
                wrapMode: Text.WordWrap
                Accessible.name: text
            }

            // A Text, not a Label: a Label takes a label's role again when accessibility turns on.
            Text {
                objectName: "stepError"
                visible: root.errorText.length > 0
                Layout.fillWidth: true
                text: root.errorText
                font: Style.captionFont
                color: Style.redText
                wrapMode: Text.WordWrap
                // Told as it comes, as the alerts are: it appears away from where the person is.
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
        }

        RowLayout {
            id: actionRow
            Layout.leftMargin: 12 - content.spacing
            spacing: 8
        }
    }
}
