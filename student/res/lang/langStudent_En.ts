<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AudioComutationBridge</name>
    <message>
        <source>TIP_NETWORK_ERROR</source>
        <translation>The network is poor at the moment, please try again later</translation>
    </message>
    <message>
        <source>TIP_KNOW</source>
        <translation>Got it</translation>
    </message>
</context>
<context>
    <name>TokoParkWidget</name>
    <message>
        <source>TIP_NETWORK_ERROR</source>
        <translation>The network is poor at the moment, please try again later</translation>
    </message>
    <message>
        <source>TIP_KNOW</source>
        <translation>Got it</translation>
    </message>
</context>
</TS>
