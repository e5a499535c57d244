<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>rovd</name>
    <message>
        <source>Windows 套接字初始化失败。</source>
        <translation>Windows sockets initialization failed.</translation>
    </message>
    <message>
        <source>两点矫正</source>
        <translation>Two-point calibration</translation>
    </message>
    <message>
        <source>保存AI和温度</source>
        <translation>Save AI and temperature</translation>
    </message>
    <message>
        <source>停止保存</source>
        <translation>Stop saving</translation>
    </message>
    <message>
        <source>写K类型</source>
        <translation>Write type K</translation>
    </message>
    <message>
        <source>大值</source>
        <translation>High value</translation>
    </message>
    <message>
        <source>实时值</source>
        <translation>Live value</translation>
    </message>
    <message>
        <source>小值</source>
        <translation>Low value</translation>
    </message>
    <message>
        <source>断开</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>模拟输出</source>
        <translation>Analog output</translation>
    </message>
    <message>
        <source>测试0.000</source>
        <translation>Test 0.000</translation>
    </message>
    <message>
        <source>测试1.000</source>
        <translation>Test 1.000</translation>
    </message>
    <message>
        <source>测试18.000</source>
        <translation>Test 18.000</translation>
    </message>
    <message>
        <source>测试19.999</source>
        <translation>Test 19.999</translation>
    </message>
    <message>
        <source>测试2.000</source>
        <translation>Test 2.000</translation>
    </message>
    <message>
        <source>测试4.999</source>
        <translation>Test 4.999</translation>
    </message>
    <message>
        <source>测试9.999</source>
        <translation>Test 9.999</translation>
    </message>
    <message>
        <source>测试输出</source>
        <translation>Test output</translation>
    </message>
    <message>
        <source>测试输出32B</source>
        <translation>Test output 32B</translation>
    </message>
    <message>
        <source>矫正DPT</source>
        <translation>Calibrate DPT</translation>
    </message>
    <message>
        <source>矫正恢复</source>
        <translation>Restore calibration</translation>
    </message>
    <message>
        <source>硬件版本</source>
        <translation>Hardware version</translation>
    </message>
    <message>
        <source>获取大值</source>
        <translation>Get high value</translation>
    </message>
    <message>
        <source>获取小值</source>
        <translation>Get low value</translation>
    </message>
    <message>
        <source>计数</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>设置 MIN</source>
        <translation>Set MIN</translation>
    </message>
    <message>
        <source>设置0</source>
        <translation>Set 0</translation>
    </message>
    <message>
        <source>设置0/1</source>
        <translation>Set 0/1</translation>
    </message>
    <message>
        <source>设置1</source>
        <translation>Set 1</translation>
    </message>
    <message>
        <source>设置18.000</source>
        <translation>Set 18.000</translation>
    </message>
    <message>
        <source>设置2.000</source>
        <translation>Set 2.000</translation>
    </message>
    <message>
        <source>设置MAX</source>
        <translation>Set MAX</translation>
    </message>
    <message>
        <source>读K类型</source>
        <translation>Read type K</translation>
    </message>
    <message>
        <source>输出</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>输出值</source>
        <translation>Output value</translation>
    </message>
    <message>
        <source>输出矫正</source>
        <translation>Output calibration</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>递增</source>
        <translation>Increment</translation>
    </message>
    <message>
        <source>采样大值</source>
        <translation>Sample high</translation>
    </message>
    <message>
        <source>采样小值</source>
        <translation>Sample low</translation>
    </message>
    <message>
        <source>10分</source>
        <translation>10 min</translation>
    </message>
    <message>
        <source>10秒</source>
        <translation>10 s</translation>
    </message>
    <message>
        <source>60秒</source>
        <translation>60 s</translation>
    </message>
    <message>
        <source>IO自检</source>
        <translation>I/O check</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Fail</translation>
    </message>
    <message>
        <source>容差</source>
        <translation>Tolerance</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>标记</source>
        <translation>Marker</translation>
    </message>
    <message>
        <source>测试计划</source>
        <translation>Test plan</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>观测值</source>
        <translation>Observed</translation>
    </message>
    <message>
        <source>趋势</source>
        <translation>Trend</translation>
    </message>
    <message>
        <source>通过</source>
        <translation>Pass</translation>
    </message>
    <message>
        <source>未测试</source>
        <translation>Not tested</translation>
    </message>
    <message>
        <source>测试中</source>
        <translation>Testing</translation>
    </message>
    <message>
        <source>失败步骤</source>
        <translation>Failed steps</translation>
    </message>
    <message>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>量程</source>
        <translation>Range</translation>
    </message>
    <message>
        <source>分轴</source>
        <translation>Axis per channel</translation>
    </message>
</context>
</TS>
