import QtQuick 2.12
import QtQuick.Controls 2.12

// A check box drawn with one picture for checked and one for unchecked.
CheckBox {
    id: root
    padding: 0
    indicator: Image {
        width: 20
        height: 20
        anchors.centerIn: parent
        source: root.checked ? "image://login/login_checked.png"
                             : "image://login/login_nochecked.png"
    }
    contentItem: Item {}
}
