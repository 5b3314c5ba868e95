// Items in rows, left to right: an item that does not fit the width starts the next row (one wider
// than the width gets a row of its own); rows are as tall as their tallest item, `spacing` apart, as
// are the items in a row. Without a width it keeps one row.
import QtQuick

Flow {
    flow: Flow.LeftToRight
}
