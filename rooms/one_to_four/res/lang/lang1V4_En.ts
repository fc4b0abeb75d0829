<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1">
<context>
    <name>ChatControlDialog</name>
    <message>
        <source>#STRING_CHAT_BOX_VALUE</source>
        <translation>Chat</translation>
    </message>
</context>
<context>
    <name>UserControlWidget</name>
    <message>
        <source>#STRING_CHAT_BOX_VALUE</source>
        <translation>Chat</translation>
    </message>
    <message>
        <source>#TIP_ALL_ONWALL</source>
        <translation>Put everyone on the video wall</translation>
    </message>
    <message>
        <source>#TIP_ALL_OFFWALL</source>
        <translation>Take everyone off the video wall</translation>
    </message>
    <message>
        <source>#TIP_MICROPHONE</source>
        <translation>Microphone</translation>
    </message>
    <message>
        <source>#TIP_ALL_CLOSEMIC</source>
        <translation>Mute every student</translation>
    </message>
    <message>
        <source>#TIP_ALL_SENDSTAR</source>
        <translation>A star for every student</translation>
    </message>
</context>
<context>
    <name>ViewChat1V4</name>
    <message>
        <source>#TIP_CHAT_TEACHER_CONTENT_IMAGE</source>
        <translation>[Image]</translation>
    </message>
</context>
<context>
    <name>ViewMediaStudentMe1V4</name>
    <message>
        <source>NON_SWITCH_MICROPHONE</source>
        <translation>The current classroom is silent and cannot be opened by yourself</translation>
    </message>
</context>
<context>
    <name>ViewVideoWallTeacher1V4</name>
    <message>
        <source>#TIP_MULTIVIDEO_GROUP_CANT</source>
        <translation>Function is available only when students are in classroom.</translation>
    </message>
</context>
</TS>
