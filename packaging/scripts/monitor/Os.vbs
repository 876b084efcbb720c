' Processes of a Linux computer, read with "ps" locally or over ssh.
'
' The service's account reaches other hosts with its own keys (its home is
' the installation root); ssh never prompts, so a host without a key fails
' with ssh's message instead of hanging.

' CheckProcess("srv1", "sshd"): True while at least one process of that name
' runs. The name may end in ".exe" (the console asks for it); the kernel
' keeps 15 characters of a process name, so longer names are compared cut.
Function CheckProcess(server, process)
    CheckProcess = False
    If Not ValidHost(server) Then
        EXPLANATION = "Invalid server: " & server
        Exit Function
    End If
    If Len(process) = 0 Or Left(process, 1) = "-" Then
        EXPLANATION = "Invalid process: " & process
        Exit Function
    End If

    Dim wanted, bare, output, lines, line, count
    wanted = LCase(Left(process, 15))
    bare = LCase(process)
    If Right(bare, 4) = ".exe" Then bare = Left(bare, Len(bare) - 4)
    bare = Left(bare, 15)

    If Not RunFixed(server, "ps -A -o comm=", output) Then
        EXPLANATION = output
        Exit Function
    End If
    count = 0
    lines = Split(Replace(output, vbCr, ""), vbLf)
    For Each line In lines
        line = LCase(Trim(line))
        If Len(line) > 0 And (line = wanted Or line = bare) Then count = count + 1
    Next

    If count = 0 Then
        If IsThisComputer(server) Then
            EXPLANATION = "Process " & process & " is not running"
        Else
            EXPLANATION = "Process " & process & " is not running on " & server
        End If
    ElseIf count = 1 Then
        EXPLANATION = "Process " & process & " is running (1 instance)"
        CheckProcess = True
    Else
        EXPLANATION = "Process " & process & " is running (" & count & " instances)"
        CheckProcess = True
    End If
End Function

' A host name or address that can go on a command line as it is.
Function ValidHost(host)
    Dim re
    If IsThisComputer(host) Then
        ValidHost = True
        Exit Function
    End If
    Set re = New RegExp
    re.Pattern = "^[A-Za-z0-9._:-]+$"
    ValidHost = re.Test(host) And Left(host, 1) <> "-"
End Function

Function IsThisComputer(host)
    Dim name
    name = LCase(Trim(host))
    IsThisComputer = (name = "" Or name = "." Or name = "localhost" Or name = "127.0.0.1" _
                        Or name = ThisHostName())
End Function

Function ThisHostName()
    Dim fso, stream
    ThisHostName = ""
    Set fso = CreateObject("Scripting.FileSystemObject")
    If fso.FileExists("/proc/sys/kernel/hostname") Then
        Set stream = fso.OpenTextFile("/proc/sys/kernel/hostname", 1)
        If Not stream.AtEndOfStream Then ThisHostName = LCase(Trim(stream.ReadLine))
        stream.Close
    End If
End Function

' Runs a fixed command here or on `server` over ssh, in the C locale. True
' with its output; False with the first line of its error output.
Function RunFixed(server, command, output)
    Dim shell, exec, errors, line
    Set shell = CreateObject("WScript.Shell")
    shell.Environment("Process").Item("LC_ALL") = "C"
    line = command
    If Not IsThisComputer(server) Then
        line = "ssh -n -o BatchMode=yes -o ConnectTimeout=10 " & server & " " & command
    End If
    Set exec = shell.Exec(line)
    output = ""
    errors = ""
    If Not exec.StdOut.AtEndOfStream Then output = exec.StdOut.ReadAll
    If Not exec.StdErr.AtEndOfStream Then errors = exec.StdErr.ReadAll
    ' Both streams are closed: the exit follows at once.
    Do While exec.Status = 0
    Loop
    If exec.ExitCode = 0 Then
        RunFixed = True
    Else
        errors = Trim(Split(Replace(errors, vbCr, "") & vbLf, vbLf)(0))
        If errors = "" Then errors = Split(line, " ")(0) & " failed with exit code " & exec.ExitCode
        output = errors
        RunFixed = False
    End If
End Function
