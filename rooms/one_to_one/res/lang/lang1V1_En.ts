<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>RoomDialog1V1</name>
    <message>
        <source>#TIP_LEAVEROOM</source>
        <translation>Your course has not yet ended. If you exit the classroom at this moment, it will be considered as early leave. You will face a fine.</translation>
    </message>
    <message>
        <source>#TIP_LEAVE_THE_ROOM</source>
        <translation>Leave</translation>
    </message>
    <message>
        <source>#TIP_STAY_IN_THE_ROOM</source>
        <translation>Stay</translation>
    </message>
</context>
<context>
    <name>ModelChat1V1</name>
    <message>
        <source>#TIP_STRING_ENTER_CLASSROOM_HISTORY</source>
        <translation> enter classroom</translation>
    </message>
    <message>
        <source>#TIP_STRING_LEAVE_CLASSROOM_HISTORY</source>
        <translation> leave classroom</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>#SUPPORT_HELP</source>
        <translation>Class Help</translation>
    </message>
    <message>
        <source>#SUPPORT_REBOOT_LABEL_FORSTU</source>
        <translation>Audio/video, materials, or chat issues</translation>
    </message>
    <message>
        <source>#SUPPORT_REBOOT_LABEL_FORTEA</source>
        <translation>Issues with audio/video, course materials, or chat</translation>
    </message>
    <message>
        <source>#SUPPORT_QUESTION_LABEL</source>
        <translation>FAQs &amp; Support</translation>
    </message>
</context>
<context>
    <name>TechSupportWnd</name>
    <message>
        <source>#SUPPORT_REBOOT_BTN_TEXT</source>
        <translation>Reconnect</translation>
    </message>
    <message>
        <source>#SUPPORT_QUESTION_BTN_TEXT</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>#RECONNECT_TIP_PAGE_TITLE</source>
        <translation>Reconnect</translation>
    </message>
    <message>
        <source>#RECONNECT_TIP_PAGE_CONTENT</source>
        <translation>Reconnect may fix audio/video, materials, or chat issues. Your class will continue. Continue?</translation>
    </message>
    <message>
        <source>#RECONNECT_TIP_PAGE_CANCLE</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>#RECONNECT_TIP_PAGE_RECONNECT</source>
        <translation>Reconnect</translation>
    </message>
</context>
</TS>
