<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AudioComutationBridge</name>
    <message>
        <source>TIP_NETWORK_ERROR</source>
        <translation>当前网络环境较差,请稍后再试</translation>
    </message>
    <message>
        <source>TIP_KNOW</source>
        <translation>我知道了</translation>
    </message>
</context>
<context>
    <name>TokoParkWidget</name>
    <message>
        <source>TIP_NETWORK_ERROR</source>
        <translation>当前网络环境较差,请稍后再试</translation>
    </message>
    <message>
        <source>TIP_KNOW</source>
        <translation>我知道了</translation>
    </message>
</context>
</TS>
