<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>HandupStudentWidget</name>
    <message>
        <source>#TIMER_ONHANDUP_TEXT</source>
        <translation>Hands Up</translation>
    </message>
    <message>
        <source>#TIP_STUDENT_ONMIC_INVALID</source>
        <translation>Video is on</translation>
    </message>
</context>
<context>
    <name>StudentHandUpListWidget</name>
    <message>
        <source>#TIP_STUDENT_ONMIC</source>
        <translation>Video is on, please speak actively~</translation>
    </message>
</context>
<context>
    <name>HandupTeacherWidget</name>
    <message>
        <source>#ON_MIC</source>
        <translation>Student video</translation>
    </message>
    <message>
        <source>#HANDUP_LIST_TIP</source>
        <translation>Raised hands</translation>
    </message>
</context>
<context>
    <name>TeacherHandUpListWidget</name>
    <message>
        <source>#HANDUP_TITLE</source>
        <translation>Video control </translation>
    </message>
    <message>
        <source>#HANDUP_EMPTY_TIP</source>
        <translation>No hand is up. A raised hand goes down by itself after 10 seconds.</translation>
    </message>
</context>
<context>
    <name>ModelChatStudent1VN</name>
    <message>
        <source>#TIP_OPENCLASS_USER_CONDUCT</source>
        <translation>Open class user code of conduct</translation>
    </message>
</context>
<context>
    <name>HandupStudentWidget1VN</name>
    <message>
        <source>#HANDUP_TIP</source>
        <translation>Raise your hand</translation>
    </message>
</context>
</TS>
