import QtQuick 2.12
import QtQuick.Controls 2.12

Rectangle {
    color: "white"
    Column {
        anchors.centerIn: parent
        spacing: 12
        TextField { placeholderText: "Phone" }
        TextField { placeholderText: "Password"; echoMode: TextInput.Password }
        CheckBox { text: "I agree" }
        Button { text: "Sign in" }
    }
}
