import QtQuick 2.12
import "Components"

// The agreement box and its sentence with the two links.
Item {
    id: root
    property bool reverse: false
    property string boxName: ""
    property alias box: box
    height: Math.max(38, sentence.height + 6)

    function tr(key) { return qsTranslate("LoginPage", key) }
    function escaped(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }
    function link(name, key) {
        return "<a href=\"" + name + "\" style=\"color:#57585A;text-decoration:none\">" + escaped(tr(key)) + "</a>"
    }

    CustomCheckBox {
        id: box
        objectName: root.boxName
        width: 28
        height: 28
        anchors.left: root.reverse ? undefined : parent.left
        anchors.right: root.reverse ? parent.right : undefined
        checked: false
        onCheckedChanged: LoginManager.setAgreeCheckBoxStatus(checked)
    }
    Text {
        id: sentence
        objectName: root.boxName + "Text"
        y: 6
        anchors.left: root.reverse ? parent.left : box.right
        anchors.right: root.reverse ? box.left : parent.right
        wrapMode: Text.Wrap
        textFormat: Text.RichText
        horizontalAlignment: root.reverse ? Text.AlignRight : Text.AlignLeft
        font.family: "Microsoft YaHei"
        font.pixelSize: 10
        color: "#57585A"
        text: escaped(tr("#READ_AGREEMENT")) + link("name1", "#AGREEMENT_NAME_1") + link("name2", "#AGREEMENT_NAME_2")
        onLinkActivated: {
            if (link === "name1")
                LoginManager.showUserAgreementProtectionPolicy()
            else
                LoginManager.showUserAgreement()
        }
        onLinkHovered: LoginManager.sigChangeMouseShape(link.length > 0)
    }
}
