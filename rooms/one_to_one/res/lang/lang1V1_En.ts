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
</TS>
