<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>rovd</name>
    <message>
        <source>**** 获取成功 ****</source>
        <translation>**** Read OK ****</translation>
    </message>
    <message>
        <source>**** 设置成功 ****</source>
        <translation>**** Set OK ****</translation>
    </message>
    <message>
        <source>LAN 发送错误</source>
        <translation>LAN send error</translation>
    </message>
    <message>
        <source>LAN 服务器网络错误</source>
        <translation>LAN server network error</translation>
    </message>
    <message>
        <source>LAN 服务器连接过多, 已拒绝 %d</source>
        <translation>LAN server: too many connections, refused %d</translation>
    </message>
    <message>
        <source>LAN 补丁文件错误</source>
        <translation>LAN patch file error</translation>
    </message>
    <message>
        <source>UDP搜索启动失败</source>
        <translation>UDP search could not start</translation>
    </message>
    <message>
        <source>UDP搜索完成</source>
        <translation>UDP search finished</translation>
    </message>
    <message>
        <source>UDP搜索开始...</source>
        <translation>UDP search started...</translation>
    </message>
    <message>
        <source>UDP搜索忙</source>
        <translation>UDP search busy</translation>
    </message>
    <message>
        <source>保存设备配置文件失败</source>
        <translation>Saving the device configuration file failed</translation>
    </message>
    <message>
        <source>发送密码错误</source>
        <translation>Sending the password failed</translation>
    </message>
    <message>
        <source>密码更新成功</source>
        <translation>Password accepted</translation>
    </message>
    <message>
        <source>密码更新错误</source>
        <translation>Password refused</translation>
    </message>
    <message>
        <source>成功</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>更新密码,密码错误</source>
        <translation>Update password: wrong password</translation>
    </message>
    <message>
        <source>更新密码IP地址错误</source>
        <translation>Update password: IP address error</translation>
    </message>
    <message>
        <source>更新密码TCP连接错误</source>
        <translation>Update password: TCP connection error</translation>
    </message>
    <message>
        <source>更新密码失败</source>
        <translation>Password update failed</translation>
    </message>
    <message>
        <source>更新密码成功</source>
        <translation>Password updated</translation>
    </message>
    <message>
        <source>更新设备RSP失败</source>
        <translation>Updating the device: RSP failed</translation>
    </message>
    <message>
        <source>更新设备成功</source>
        <translation>Device updated</translation>
    </message>
    <message>
        <source>更新设备数据发送错误</source>
        <translation>Updating the device: send error</translation>
    </message>
    <message>
        <source>最大支持130条RTU命令</source>
        <translation>At most 130 RTU commands</translation>
    </message>
    <message>
        <source>最大支持5个过滤主机MAC</source>
        <translation>At most 5 filtered host MACs</translation>
    </message>
    <message>
        <source>电脑将会给%s分配地址段&lt;%s&gt;的IP地址&#13;
如果%s已经和PLC组态这样会造成%s和PLC通讯失败!!!</source>
        <translation>The computer will give %s an IP address in the range &lt;%s&gt;&#13;
If %s is already configured with a PLC, %s will fail to communicate with the PLC!!!</translation>
    </message>
    <message>
        <source>读取OK</source>
        <translation>Read OK</translation>
    </message>
    <message>
        <source>读取固件版本失败</source>
        <translation>Reading the firmware version failed</translation>
    </message>
    <message>
        <source>读取设备配置MAGIC错误</source>
        <translation>Device configuration MAGIC error</translation>
    </message>
    <message>
        <source>读取设备配置错误</source>
        <translation>Reading the device configuration failed</translation>
    </message>
    <message>
        <source>重新启动命令发送失败</source>
        <translation>Sending the restart command failed</translation>
    </message>
    <message>
        <source>重新启动失败</source>
        <translation>Restart failed</translation>
    </message>
    <message>
        <source>重新启动成功</source>
        <translation>Restarted</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>completed</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>failed</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>stopped</translation>
    </message>
    <message>
        <source>未执行到</source>
        <translation>not reached</translation>
    </message>
    <message>
        <source>将会执行</source>
        <translation>would run</translation>
    </message>
    <message>
        <source>未开始</source>
        <translation>not started</translation>
    </message>
    <message>
        <source>角色数</source>
        <translation>roles</translation>
    </message>
    <message>
        <source>已做完</source>
        <translation>done</translation>
    </message>
    <message>
        <source>已跳过</source>
        <translation>skipped</translation>
    </message>
    <message>
        <source>固件</source>
        <translation>firmware</translation>
    </message>
    <message>
        <source>版本</source>
        <translation>version</translation>
    </message>
    <message>
        <source>配置</source>
        <translation>settings</translation>
    </message>
    <message>
        <source>回路检查</source>
        <translation>loopback check</translation>
    </message>
    <message>
        <source>未改变</source>
        <translation>unchanged</translation>
    </message>
    <message>
        <source>通过</source>
        <translation>passed</translation>
    </message>
    <message>
        <source>未通过</source>
        <translation>not passed</translation>
    </message>
    <message>
        <source>：记录</source>
        <translation>: record</translation>
    </message>
    <message>
        <source>（试运行：什么都没有做）</source>
        <translation> (dry run: nothing was done)</translation>
    </message>
    <message>
        <source>（已中断）</source>
        <translation> (interrupted)</translation>
    </message>
    <message>
        <source>计划</source>
        <translation>plan</translation>
    </message>
    <message>
        <source>计划 SHA-256</source>
        <translation>plan SHA-256</translation>
    </message>
    <message>
        <source>运行于</source>
        <translation>on</translation>
    </message>
    <message>
        <source>至</source>
        <translation>to</translation>
    </message>
    <message>
        <source>角色</source>
        <translation>role</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>address</translation>
    </message>
    <message>
        <source>MAC 地址</source>
        <translation>mac</translation>
    </message>
    <message>
        <source>配置 CRC</source>
        <translation>settings CRC</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>outcome</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>s</translation>
    </message>
    <message>
        <source>回路</source>
        <translation>loopback</translation>
    </message>
    <message>
        <source>摘要 (SHA-256)</source>
        <translation>digest (SHA-256)</translation>
    </message>
    <message>
        <source>rovd site 记录</source>
        <translation>rovd site record</translation>
    </message>
</context>
</TS>
