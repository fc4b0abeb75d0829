<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>RoomDialog1V1</name>
    <message>
        <source>Chat</source>
        <translation>聊天</translation>
    </message>
    <message>
        <source>#TIP_LEAVEROOM</source>
        <translation>您的课程尚未结束，如果您此刻退出教室，将被视为早退，并将面临罚款。</translation>
    </message>
    <message>
        <source>#TIP_LEAVE_THE_ROOM</source>
        <translation>确定离开</translation>
    </message>
    <message>
        <source>#TIP_STAY_IN_THE_ROOM</source>
        <translation>留在教室</translation>
    </message>
</context>
<context>
    <name>ModelChat1V1</name>
    <message>
        <source>#TIP_STRING_ENTER_CLASSROOM_HISTORY</source>
        <translation> 进入教室</translation>
    </message>
    <message>
        <source>#TIP_STRING_LEAVE_CLASSROOM_HISTORY</source>
        <translation> 离开教室</translation>
    </message>
</context>
</TS>
