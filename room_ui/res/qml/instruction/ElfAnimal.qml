import QtQuick 2.12
import QtQuick.Window 2.12

// The student's elf: the pet picture, and beside it a speech bubble (its
// own window) with the instruction's English and local texts. The client
// calls createElfToastComponent, setToastHeight, sendPetImgUrl,
// sendToastPos and hideToast.
Item {
    id: root
    objectName: "instruction_elf_page"

    property string petUrl: ""
    property int toastHeight: 78
    property var toast: null
    // Read by the probes and tests.
    property bool toastShown: toast !== null && toast.visible
    property string toastEnglish: toast !== null ? toast.english : ""
    property string toastLocal: toast !== null ? toast.local : ""
    // The width asked of the bubble (its window follows when the platform
    // has resized it).
    property int toastWidth: 240

    function createElfToastComponent() {
        if (toast === null) {
            toast = toastComponent.createObject(root);
        }
    }
    function setToastHeight(h) {
        toastHeight = h;
        if (toast !== null) {
            toast.height = h;
        }
    }
    function sendPetImgUrl(url) {
        petUrl = url;
    }
    function sendToastPos(x, y, english, local, width) {
        createElfToastComponent();
        toast.x = x;
        toast.y = y;
        toast.english = english;
        toast.local = local;
        if (english.length > 0 && width > 0) {
            toastWidth = width > 480 ? 360 : 240;
            toast.width = toastWidth;
        }
        toast.visible = true;
    }
    function hideToast() {
        if (toast !== null) {
            toast.english = "";
            toast.local = "";
            toast.visible = false;
        }
    }

    Image {
        anchors.fill: parent
        source: root.petUrl
        fillMode: Image.PreserveAspectFit
    }

    Component {
        id: toastComponent
        Window {
            property string english: ""
            property string local: ""
            flags: Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.Tool
            color: "transparent"
            width: 240
            height: root.toastHeight
            visible: false
            BorderImage {
                anchors.fill: parent
                source: "elf_toast.png"
                border { left: 12; top: 12; right: 12; bottom: 12 }
            }
            Image {
                source: "left.png"
                width: 24
                height: 20
                anchors.left: parent.left
                anchors.top: parent.top
            }
            Image {
                source: "right.png"
                width: 24
                height: 20
                anchors.right: parent.right
                anchors.bottom: parent.bottom
            }
            Column {
                anchors.fill: parent
                anchors.margins: 20
                spacing: 4
                Text {
                    width: parent.width
                    text: english
                    color: "white"
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                }
                Text {
                    width: parent.width
                    text: local
                    color: "#CACACA"
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                    visible: text.length > 0
                }
            }
        }
    }
}
