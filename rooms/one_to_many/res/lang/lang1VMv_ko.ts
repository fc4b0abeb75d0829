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
    <name>MultiMemberGroupHeaderWidget</name>
    <message>
        <source>#TIP_GROUP_CLOSEMIC</source>
        <translation>click to mute group</translation>
    </message>
    <message>
        <source>#TIP_GROUP_OFF_WALLL</source>
        <translation>click to back group</translation>
    </message>
    <message>
        <source>#TIP_GROUP_ON_WALLL</source>
        <translation>Put the whole group on the wall</translation>
    </message>
    <message>
        <source>#TIP_GROUP_OPENMIC</source>
        <translation>click to open group</translation>
    </message>
    <message>
        <source>#TIP_GROUP_SENDSTAR</source>
        <translation>click to star group</translation>
    </message>
    <message>
        <source>#TIP_MULTIVIDEO_GROUP_CANT</source>
        <translation>Function is available only when students are in classroom.</translation>
    </message>
</context>
<context>
    <name>UserControlWidget</name>
    <message>
        <source>#OPEN_MIC</source>
        <translation>click to open</translation>
    </message>
    <message>
        <source>#STRING_CHAT_BOX_VALUE</source>
        <translation>Chat</translation>
    </message>
    <message>
        <source>#TIP_ALL_CLOSEMIC</source>
        <translation>all off mic</translation>
    </message>
    <message>
        <source>#TIP_ALL_OFFWALL</source>
        <translation>all off wall</translation>
    </message>
    <message>
        <source>#TIP_CONTROL_BUTTON_NAME_AUTO_ADD_VIDEO_BEAUTIFU</source>
        <translation>Automatically add a video Sticker</translation>
    </message>
    <message>
        <source>#TIP_CONTROL_BUTTON_NAME_NOT_AUTO_ADD_VIDEO_BEAUTIFU</source>
        <translation>Cancel adding video stickers automatically</translation>
    </message>
    <message>
        <source>#TIP_HANDUP</source>
        <translation>click to hand up</translation>
    </message>
    <message>
        <source>#TIP_STRING_COMMEND_VIDEO_BTN</source>
        <translation>Auto Invite</translation>
    </message>
</context>
<context>
    <name>ViewMicStudentMe1VMv</name>
    <message>
        <source>#CLOSE_MIC</source>
        <translation>click to mute</translation>
    </message>
    <message>
        <source>#OPEN_MIC</source>
        <translation>click to open</translation>
    </message>
    <message>
        <source>NON_SWITCH_MICROPHONE</source>
        <translation>Not allowed, teacher's controlling</translation>
    </message>
</context>
<context>
    <name>ViewMuteAll1VMv</name>
    <message>
        <source>#TEXT_TEACHER_MUTE_ALL_STUDENT</source>
        <translation>mute all success</translation>
    </message>
</context>
</TS>
