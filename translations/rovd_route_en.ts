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
        <source>COM类型</source>
        <translation>COM type</translation>
    </message>
    <message>
        <source>CSV文件大于%d字节,没有导入</source>
        <translation>CSV file larger than %d bytes, not imported</translation>
    </message>
    <message>
        <source>DNS模式</source>
        <translation>DNS mode</translation>
    </message>
    <message>
        <source>GSDML名称:</source>
        <translation>GSDML name:</translation>
    </message>
    <message>
        <source>IO端口更新间隔(MS)</source>
        <translation>IO port update interval (ms)</translation>
    </message>
    <message>
        <source>IO端口采样间隔(MS)</source>
        <translation>IO port sampling interval (ms)</translation>
    </message>
    <message>
        <source>IP地址</source>
        <translation>IP address</translation>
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
        <source>MAC地址</source>
        <translation>MAC address</translation>
    </message>
    <message>
        <source>MODBUS-TCP地址</source>
        <translation>MODBUS-TCP address</translation>
    </message>
    <message>
        <source>MODBUS-TCP端口</source>
        <translation>MODBUS-TCP port</translation>
    </message>
    <message>
        <source>MODBUS/RTU命令</source>
        <translation>MODBUS/RTU commands</translation>
    </message>
    <message>
        <source>MODBUS/TCP地址</source>
        <translation>MODBUS/TCP address</translation>
    </message>
    <message>
        <source>PLC停机/断网关闭输出</source>
        <translation>Outputs off on PLC stop/link loss</translation>
    </message>
    <message>
        <source>PN在线轮询</source>
        <translation>PN online polling</translation>
    </message>
    <message>
        <source>PROFINET/IO配置软件</source>
        <translation>PROFINET/IO configuration tool</translation>
    </message>
    <message>
        <source>PROFINET/称重配置</source>
        <translation>PROFINET/Weighing</translation>
    </message>
    <message>
        <source>PROFINET网口</source>
        <translation>PROFINET port</translation>
    </message>
    <message>
        <source>Profinet模式</source>
        <translation>PROFINET mode</translation>
    </message>
    <message>
        <source>Profinet模式///网口扩展模式</source>
        <translation>PROFINET mode /// Ethernet expansion mode</translation>
    </message>
    <message>
        <source>RTU命令</source>
        <translation>RTU command</translation>
    </message>
    <message>
        <source>RTU超时时间(毫秒)</source>
        <translation>RTU time-out (ms)</translation>
    </message>
    <message>
        <source>TCP端口</source>
        <translation>TCP port</translation>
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
        <source>X1P/1/2/3端口带宽限制，0表示不限制</source>
        <translation>X1P/1/2/3 port bandwidth limit, 0 means unlimited</translation>
    </message>
    <message>
        <source>丢弃</source>
        <translation>Drop</translation>
    </message>
    <message>
        <source>主机MAC地址过滤表，丢弃并不转发该列表的设备网络数据包</source>
        <translation>Host MAC filter: network packets of the listed devices are dropped, not forwarded</translation>
    </message>
    <message>
        <source>从CSV导入</source>
        <translation>Import from CSV</translation>
    </message>
    <message>
        <source>从XML文件加载设备参数</source>
        <translation>Load device parameters from XML file</translation>
    </message>
    <message>
        <source>保存&lt;到文件&gt;</source>
        <translation>Save &lt;to file&gt;</translation>
    </message>
    <message>
        <source>已设置缺省配置数据</source>
        <translation>Default settings restored</translation>
    </message>
    <message>
        <source>保存设备配置文件失败</source>
        <translation>Saving the device configuration file failed</translation>
    </message>
    <message>
        <source>修改设备密码</source>
        <translation>Change device password</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>允许</source>
        <translation>Enable</translation>
    </message>
    <message>
        <source>允许MODBUS-TCP控制</source>
        <translation>Allow MODBUS-TCP control</translation>
    </message>
    <message>
        <source>允许所有通道</source>
        <translation>Enable all channels</translation>
    </message>
    <message>
        <source>先选择读取的设备</source>
        <translation>Select the device to read first</translation>
    </message>
    <message>
        <source>先选择重新启动的设备</source>
        <translation>Select the device to restart first</translation>
    </message>
    <message>
        <source>关闭RTU调试信息</source>
        <translation>RTU debug output off</translation>
    </message>
    <message>
        <source>再次输入新密码:</source>
        <translation>Repeat new password:</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>删除所有通道</source>
        <translation>Delete all channels</translation>
    </message>
    <message>
        <source>原始密码:</source>
        <translation>Old password:</translation>
    </message>
    <message>
        <source>参数名称</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>参数数据</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>发送密码错误</source>
        <translation>Sending the password failed</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>取消密码更新</source>
        <translation>Password update cancelled</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>启动</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>启用DHCP服务器</source>
        <translation>Enable DHCP server</translation>
    </message>
    <message>
        <source>固件版本不支持此操作</source>
        <translation>The firmware version does not support this operation</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>地址池结束IP地址</source>
        <translation>Address pool last IP address</translation>
    </message>
    <message>
        <source>地址池起始IP地址</source>
        <translation>Address pool first IP address</translation>
    </message>
    <message>
        <source>域名服务器1</source>
        <translation>DNS server 1</translation>
    </message>
    <message>
        <source>域名服务器2</source>
        <translation>DNS server 2</translation>
    </message>
    <message>
        <source>基本配置</source>
        <translation>Basic settings</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Finished</translation>
    </message>
    <message>
        <source>实时写</source>
        <translation>Real-time write</translation>
    </message>
    <message>
        <source>寄存器地址</source>
        <translation>Register address</translation>
    </message>
    <message>
        <source>密码:</source>
        <translation>Password:</translation>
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
        <source>导入成功</source>
        <translation>Imported</translation>
    </message>
    <message>
        <source>导入有%d个错误,参考&lt;%s&gt;</source>
        <translation>Import found %d errors, see &lt;%s&gt;</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>局域网设备错误</source>
        <translation>LAN device error</translation>
    </message>
    <message>
        <source>工具</source>
        <translation>Tools</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>当前没有初始化设备数据</source>
        <translation>No device data initialised</translation>
    </message>
    <message>
        <source>当前设备名称 &lt;%s&gt;</source>
        <translation>Current device name &lt;%s&gt;</translation>
    </message>
    <message>
        <source>成功</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>所有通道允许PN轮询</source>
        <translation>Enable PN polling on all channels</translation>
    </message>
    <message>
        <source>所有通道允许实时写</source>
        <translation>Enable real-time write on all channels</translation>
    </message>
    <message>
        <source>所有通道禁止PN轮询</source>
        <translation>Disable PN polling on all channels</translation>
    </message>
    <message>
        <source>所有通道禁止实时写</source>
        <translation>Disable real-time write on all channels</translation>
    </message>
    <message>
        <source>打开CSV文件失败，如果有其他软件已经打开这个文件，先关闭这个文件再导入</source>
        <translation>Opening the CSV file failed. If another program has the file open, close it there and import again</translation>
    </message>
    <message>
        <source>打开RTU调试信息</source>
        <translation>RTU debug output on</translation>
    </message>
    <message>
        <source>打开路径</source>
        <translation>Open folder</translation>
    </message>
    <message>
        <source>扩展模块1</source>
        <translation>Expansion module 1</translation>
    </message>
    <message>
        <source>扩展模块1模拟滤波系数</source>
        <translation>Expansion module 1 analog filter factor</translation>
    </message>
    <message>
        <source>扩展模块1温度滤波系数</source>
        <translation>Expansion module 1 temperature filter factor</translation>
    </message>
    <message>
        <source>扩展模块2</source>
        <translation>Expansion module 2</translation>
    </message>
    <message>
        <source>扩展模块2模拟滤波系数</source>
        <translation>Expansion module 2 analog filter factor</translation>
    </message>
    <message>
        <source>扩展模块2温度滤波系数</source>
        <translation>Expansion module 2 temperature filter factor</translation>
    </message>
    <message>
        <source>扩展模块3</source>
        <translation>Expansion module 3</translation>
    </message>
    <message>
        <source>扩展模块3模拟滤波系数</source>
        <translation>Expansion module 3 analog filter factor</translation>
    </message>
    <message>
        <source>扩展模块3温度滤波系数</source>
        <translation>Expansion module 3 temperature filter factor</translation>
    </message>
    <message>
        <source>扩展模块4</source>
        <translation>Expansion module 4</translation>
    </message>
    <message>
        <source>扩展模块4模拟滤波系数</source>
        <translation>Expansion module 4 analog filter factor</translation>
    </message>
    <message>
        <source>扩展模块4温度滤波系数</source>
        <translation>Expansion module 4 temperature filter factor</translation>
    </message>
    <message>
        <source>扩展模块5</source>
        <translation>Expansion module 5</translation>
    </message>
    <message>
        <source>扩展模块5模拟滤波系数</source>
        <translation>Expansion module 5 analog filter factor</translation>
    </message>
    <message>
        <source>扩展模块5温度滤波系数</source>
        <translation>Expansion module 5 temperature filter factor</translation>
    </message>
    <message>
        <source>扩展模块6</source>
        <translation>Expansion module 6</translation>
    </message>
    <message>
        <source>扩展模块6模拟滤波系数</source>
        <translation>Expansion module 6 analog filter factor</translation>
    </message>
    <message>
        <source>扩展模块6温度滤波系数</source>
        <translation>Expansion module 6 temperature filter factor</translation>
    </message>
    <message>
        <source>拷贝的TU通道成功</source>
        <translation>RTU channels copied</translation>
    </message>
    <message>
        <source>掩码</source>
        <translation>Netmask</translation>
    </message>
    <message>
        <source>插入</source>
        <translation>Insert</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Action</translation>
    </message>
    <message>
        <source>数字输入数量</source>
        <translation>Digital inputs</translation>
    </message>
    <message>
        <source>数字输入滤波0~250毫秒</source>
        <translation>Digital input filter 0~250 ms</translation>
    </message>
    <message>
        <source>数字输出数量</source>
        <translation>Digital outputs</translation>
    </message>
    <message>
        <source>数据位</source>
        <translation>Data bits</translation>
    </message>
    <message>
        <source>数量</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>断网关闭实时数据流</source>
        <translation>Stop live data stream on link loss</translation>
    </message>
    <message>
        <source>新加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>新建设备</source>
        <translation>New device</translation>
    </message>
    <message>
        <source>无法写入&lt;%s&gt;</source>
        <translation>Cannot write &lt;%s&gt;</translation>
    </message>
    <message>
        <source>无法创建&lt;%s&gt;,没有导入</source>
        <translation>Cannot create &lt;%s&gt;, not imported</translation>
    </message>
    <message>
        <source>无法创建数据文件夹 dezavidadeze，程序退出</source>
        <translation>Cannot create the data folder dezavidadeze; the program ends</translation>
    </message>
    <message>
        <source>显示设备调试信息</source>
        <translation>Show device debug console</translation>
    </message>
    <message>
        <source>更改密码</source>
        <translation>Change password</translation>
    </message>
    <message>
        <source>更新</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>更新&lt;到设备&gt;</source>
        <translation>Update &lt;to device&gt;</translation>
    </message>
    <message>
        <source>更新WEB&lt;到设备&gt;</source>
        <translation>Update WEB &lt;to device&gt;</translation>
    </message>
    <message>
        <source>更新主机信息</source>
        <translation>Update host information</translation>
    </message>
    <message>
        <source>更新失败: %d/%d</source>
        <translation>Update failed: %d/%d</translation>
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
        <source>更新状态:</source>
        <translation>Update status:</translation>
    </message>
    <message>
        <source>更新端口映射表&lt;到设备&gt;</source>
        <translation>Update port map &lt;to device&gt;</translation>
    </message>
    <message>
        <source>更新补丁</source>
        <translation>Update patch</translation>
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
        <source>更新设备补丁</source>
        <translation>Update device patch</translation>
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
        <source>服务端口:</source>
        <translation>Server port:</translation>
    </message>
    <message>
        <source>校验位</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>模式</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>模拟输入数量</source>
        <translation>Analog inputs</translation>
    </message>
    <message>
        <source>模拟输入通道滤波系数</source>
        <translation>Analog input channel filter factor</translation>
    </message>
    <message>
        <source>模拟输出数量</source>
        <translation>Analog outputs</translation>
    </message>
    <message>
        <source>模拟输出类型</source>
        <translation>Analog output type</translation>
    </message>
    <message>
        <source>没有选择设备</source>
        <translation>No device selected</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>清零</source>
        <translation>Zero</translation>
    </message>
    <message>
        <source>温度输入数量</source>
        <translation>Temperature inputs</translation>
    </message>
    <message>
        <source>温度输入通道滤波系数</source>
        <translation>Temperature input channel filter factor</translation>
    </message>
    <message>
        <source>满值:</source>
        <translation>Full scale:</translation>
    </message>
    <message>
        <source>热电偶类型</source>
        <translation>Thermocouple type</translation>
    </message>
    <message>
        <source>生成Ethercat/XML</source>
        <translation>Generate EtherCAT/XML</translation>
    </message>
    <message>
        <source>生成GSDML文件</source>
        <translation>Generate GSDML file</translation>
    </message>
    <message>
        <source>生成GSD的Modbus通道控制模块</source>
        <translation>Generate the GSD Modbus channel control module</translation>
    </message>
    <message>
        <source>电脑将会给%s分配地址段&lt;%s&gt;的IP地址&#13;
如果%s已经和PLC组态这样会造成%s和PLC通讯失败!!!</source>
        <translation>The computer will give %s an IP address in the range &lt;%s&gt;&#13;
If %s is already configured with a PLC, %s will fail to communicate with the PLC!!!</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>禁止所有通道</source>
        <translation>Disable all channels</translation>
    </message>
    <message>
        <source>称重输入数量</source>
        <translation>Weighing inputs</translation>
    </message>
    <message>
        <source>称重重量和采集值输出切换</source>
        <translation>Weighing output: weight or raw value</translation>
    </message>
    <message>
        <source>站号</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>粘帖的TU通道成功</source>
        <translation>RTU channels pasted</translation>
    </message>
    <message>
        <source>粘贴</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>系统错误</source>
        <translation>System error</translation>
    </message>
    <message>
        <source>网关</source>
        <translation>Gateway</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;1&gt;IP</source>
        <translation>Ethernet expansion module &lt;1&gt; IP</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;1&gt;名称</source>
        <translation>Ethernet expansion module &lt;1&gt; name</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;1&gt;掩码</source>
        <translation>Ethernet expansion module &lt;1&gt; netmask</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;1&gt;类型</source>
        <translation>Ethernet expansion module &lt;1&gt; type</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;2&gt;IP</source>
        <translation>Ethernet expansion module &lt;2&gt; IP</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;2&gt;名称</source>
        <translation>Ethernet expansion module &lt;2&gt; name</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;2&gt;掩码</source>
        <translation>Ethernet expansion module &lt;2&gt; netmask</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;2&gt;类型</source>
        <translation>Ethernet expansion module &lt;2&gt; type</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;3&gt;IP</source>
        <translation>Ethernet expansion module &lt;3&gt; IP</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;3&gt;名称</source>
        <translation>Ethernet expansion module &lt;3&gt; name</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;3&gt;掩码</source>
        <translation>Ethernet expansion module &lt;3&gt; netmask</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;3&gt;类型</source>
        <translation>Ethernet expansion module &lt;3&gt; type</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;4&gt;IP</source>
        <translation>Ethernet expansion module &lt;4&gt; IP</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;4&gt;名称</source>
        <translation>Ethernet expansion module &lt;4&gt; name</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;4&gt;掩码</source>
        <translation>Ethernet expansion module &lt;4&gt; netmask</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;4&gt;类型</source>
        <translation>Ethernet expansion module &lt;4&gt; type</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;5&gt;IP</source>
        <translation>Ethernet expansion module &lt;5&gt; IP</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;5&gt;名称</source>
        <translation>Ethernet expansion module &lt;5&gt; name</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;5&gt;掩码</source>
        <translation>Ethernet expansion module &lt;5&gt; netmask</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;5&gt;类型</source>
        <translation>Ethernet expansion module &lt;5&gt; type</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;6&gt;IP</source>
        <translation>Ethernet expansion module &lt;6&gt; IP</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;6&gt;名称</source>
        <translation>Ethernet expansion module &lt;6&gt; name</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;6&gt;掩码</source>
        <translation>Ethernet expansion module &lt;6&gt; netmask</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;6&gt;类型</source>
        <translation>Ethernet expansion module &lt;6&gt; type</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;7&gt;IP</source>
        <translation>Ethernet expansion module &lt;7&gt; IP</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;7&gt;名称</source>
        <translation>Ethernet expansion module &lt;7&gt; name</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;7&gt;掩码</source>
        <translation>Ethernet expansion module &lt;7&gt; netmask</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;7&gt;类型</source>
        <translation>Ethernet expansion module &lt;7&gt; type</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;8&gt;IP</source>
        <translation>Ethernet expansion module &lt;8&gt; IP</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;8&gt;名称</source>
        <translation>Ethernet expansion module &lt;8&gt; name</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;8&gt;掩码</source>
        <translation>Ethernet expansion module &lt;8&gt; netmask</translation>
    </message>
    <message>
        <source>网口扩展模块&lt;8&gt;类型</source>
        <translation>Ethernet expansion module &lt;8&gt; type</translation>
    </message>
    <message>
        <source>网口扩展模式</source>
        <translation>Ethernet expansion mode</translation>
    </message>
    <message>
        <source>网络</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>网络正忙</source>
        <translation>Network busy</translation>
    </message>
    <message>
        <source>脉冲输入数量</source>
        <translation>Pulse inputs</translation>
    </message>
    <message>
        <source>获取</source>
        <translation>Get</translation>
    </message>
    <message>
        <source>获取稳态值</source>
        <translation>Get steady value</translation>
    </message>
    <message>
        <source>获取稳态状态</source>
        <translation>Get steady state</translation>
    </message>
    <message>
        <source>获取采样值</source>
        <translation>Get sample value</translation>
    </message>
    <message>
        <source>获取重量值</source>
        <translation>Get weight</translation>
    </message>
    <message>
        <source>补丁路径: </source>
        <translation>Patch folder: </translation>
    </message>
    <message>
        <source>设备</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>设备IP地址:</source>
        <translation>Device IP address:</translation>
    </message>
    <message>
        <source>设备名称</source>
        <translation>Device name</translation>
    </message>
    <message>
        <source>设备名称:</source>
        <translation>Device name:</translation>
    </message>
    <message>
        <source>设备类型</source>
        <translation>Device type</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>设置RF参数缺省值</source>
        <translation>Set RF parameter defaults</translation>
    </message>
    <message>
        <source>设置成为缺省配置数据</source>
        <translation>Reset to default settings</translation>
    </message>
    <message>
        <source>设置稳态值</source>
        <translation>Set steady value</translation>
    </message>
    <message>
        <source>说明</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>请选择要拷贝的RTU通道</source>
        <translation>Select the RTU channels to copy</translation>
    </message>
    <message>
        <source>读取&lt;从文件&gt;</source>
        <translation>Read &lt;from file&gt;</translation>
    </message>
    <message>
        <source>读取&lt;从设备&gt;</source>
        <translation>Read &lt;from device&gt;</translation>
    </message>
    <message>
        <source>读取OK</source>
        <translation>Read OK</translation>
    </message>
    <message>
        <source>读取WEB报表&lt;从设备&gt;</source>
        <translation>Read WEB report &lt;from device&gt;</translation>
    </message>
    <message>
        <source>读取固件版本失败</source>
        <translation>Reading the firmware version failed</translation>
    </message>
    <message>
        <source>读取端口映射表&lt;从设备&gt;</source>
        <translation>Read port map &lt;from device&gt;</translation>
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
        <source>读取软件版本</source>
        <translation>Read software version</translation>
    </message>
    <message>
        <source>输入密码</source>
        <translation>Enter password</translation>
    </message>
    <message>
        <source>输入带宽Mbps</source>
        <translation>Input bandwidth Mbps</translation>
    </message>
    <message>
        <source>输入新密码:</source>
        <translation>New password:</translation>
    </message>
    <message>
        <source>输出IP/MAC</source>
        <translation>Show IP/MAC</translation>
    </message>
    <message>
        <source>输出带宽Mbps</source>
        <translation>Output bandwidth Mbps</translation>
    </message>
    <message>
        <source>输出网络数据</source>
        <translation>Show network data</translation>
    </message>
    <message>
        <source>过滤设备MAC地址</source>
        <translation>Filtered device MAC address</translation>
    </message>
    <message>
        <source>连接模式</source>
        <translation>Connection mode</translation>
    </message>
    <message>
        <source>通讯模式</source>
        <translation>Communication mode</translation>
    </message>
    <message>
        <source>通过MAC地址更改设备IP</source>
        <translation>Change device IP by MAC address</translation>
    </message>
    <message>
        <source>通道名称</source>
        <translation>Channel name</translation>
    </message>
    <message>
        <source>通道索引:</source>
        <translation>Channel index:</translation>
    </message>
    <message>
        <source>配置文件: </source>
        <translation>List file: </translation>
    </message>
    <message>
        <source>采样值:</source>
        <translation>Sample value:</translation>
    </message>
    <message>
        <source>采样间隔(毫秒)</source>
        <translation>Sampling interval (ms)</translation>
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
        <source>重新启动设备</source>
        <translation>Restart device</translation>
    </message>
    <message>
        <source>重量值:</source>
        <translation>Weight:</translation>
    </message>
    <message>
        <source>量程:</source>
        <translation>Range:</translation>
    </message>
    <message>
        <source>零值:</source>
        <translation>Zero value:</translation>
    </message>
</context>
</TS>
