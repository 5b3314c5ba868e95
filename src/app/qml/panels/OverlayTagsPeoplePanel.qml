// The panel under the recorder bar for tagging the session and naming the meeting's people: a
// field and suggestions and chips for each, and a status line that says whether a change reached
// the session's files.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murmelvane

ColumnLayout {
    id: root

    required property OverlayTagsPeopleModel model

    spacing: 8

    component Hairline: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
    }

    component PanelField: TextField {
        Layout.fillWidth: true
        leftPadding: 8
        rightPadding: 8
        topPadding: 5
        bottomPadding: 5
        font: Style.font(11)
        color: Style.panelText
        placeholderTextColor: Style.panelTertiaryText
        // Outlined: the chip fill alone hardly stands off the panel, and a field shows where it is.
        background: Rectangle {
            radius: Style.controlRadius
            color: Style.overlayChipFill
            border.width: 1
            border.color: Style.alpha(Style.panelInk, 0.4)
        }
    }

    Hairline {
        color: Style.overlayControlFill
    }

    PanelField {
        id: tagField

        objectName: "tagField"
        placeholderText: qsTr("add tag...")
        text: root.model.newTag
        Accessible.name: qsTr("Add tag")
        onTextEdited: root.model.newTag = text
        onAccepted: root.model.addTypedTag()
    }

    SuggestionFlowLayout {
        objectName: "tagSuggestions"
        visible: root.model.tagSuggestions.length > 0
        Layout.alignment: Qt.AlignHCenter
        tags: root.model.tagSuggestions
        onAdd: tag => root.model.addSuggestedTag(tag)
    }

    TagFlowLayout {
        objectName: "sessionTags"
        visible: root.model.tags.length > 0
        Layout.alignment: Qt.AlignHCenter
        tags: root.model.tags
        onRemove: tag => root.model.removeTag(tag)
    }

    Hairline {
        color: Style.overlayChipFill
    }

    PanelField {
        objectName: "personField"
        placeholderText: qsTr("add person...")
        text: root.model.newPerson
        Accessible.name: qsTr("Add person")
        onTextEdited: root.model.newPerson = text
        onAccepted: root.model.addTypedPerson()
    }

    SuggestionFlowLayout {
        objectName: "peopleSuggestions"
        visible: root.model.peopleSuggestions.length > 0
        Layout.alignment: Qt.AlignHCenter
        tags: root.model.peopleSuggestions
        onAdd: tag => root.model.addPerson(tag)
    }

    TagFlowLayout {
        objectName: "sessionPeople"
        visible: root.model.people.length > 0
        Layout.alignment: Qt.AlignHCenter
        tags: root.model.people
        onRemove: tag => root.model.removePerson(tag)
    }

    RowLayout {
        objectName: "panelStatus"
        visible: root.model.panelStatus.length > 0
        Layout.alignment: Qt.AlignHCenter
        spacing: 5

        SymbolIcon {
            symbol: root.model.panelStatusSymbol
            size: Style.symbolSize(9)
            color: root.model.panelStatusIsFailure ? Style.orange : Style.panelSecondaryText
        }

        Text {
            text: root.model.panelStatus
            font: Style.font(9)
            color: root.model.panelStatusIsFailure ? Style.orange : Style.panelSecondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
