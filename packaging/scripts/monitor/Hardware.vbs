' Disks and printers of a Linux computer.
'
' CheckDisks reads what the kernel says of each block device in /sys/block:
' a SCSI/SATA device's state and a software RAID's count of missing members.
' Free space is the Disk Space item's task; SMART data needs root.
' CheckPrinter asks the CUPS scheduler with lpstat.

' CheckDisks("srv1"): True when every disk is running and no RAID is degraded.
Function CheckDisks(server)
    CheckDisks = False
    If Not ValidHost(server) Then
        EXPLANATION = "Invalid server: " & server
        Exit Function
    End If
    Dim report, lines, line, fields, disks, problems, arrays, value
    If IsThisComputer(server) Then
        report = LocalDiskReport()
    ElseIf Not RunFixed(server, RemoteDiskCommand(), report) Then
        EXPLANATION = report
        Exit Function
    End If

    ' One line per fact: "<device> state <text>" or "<device> degraded <count>".
    ' Disks are named before arrays: a failed disk is usually why an array
    ' is degraded.
    disks = 0
    problems = ""
    arrays = ""
    lines = Split(Replace(report, vbCr, ""), vbLf)
    For Each line In lines
        fields = Split(Trim(line), " ", 3)
        If UBound(fields) >= 1 Then
            disks = disks + 1
            value = ""
            If UBound(fields) = 2 Then value = Trim(fields(2))
            If fields(1) = "state" Then
                If value <> "" And value <> "running" And value <> "live" Then
                    problems = AddProblem(problems, fields(0) & ": " & value)
                End If
            ElseIf fields(1) = "degraded" Then
                If value <> "" And value <> "0" Then
                    arrays = AddProblem(arrays, fields(0) & ": degraded (" & value & " missing)")
                End If
            End If
        End If
    Next

    If arrays <> "" Then problems = AddProblem(problems, arrays)
    If problems <> "" Then
        EXPLANATION = problems
    ElseIf disks = 0 Then
        EXPLANATION = "No disks found"
        CheckDisks = True
    ElseIf disks = 1 Then
        EXPLANATION = "The disk is OK"
        CheckDisks = True
    Else
        EXPLANATION = "All " & disks & " disks OK"
        CheckDisks = True
    End If
End Function

Function AddProblem(list, problem)
    If list = "" Then
        AddProblem = problem
    Else
        AddProblem = list & "; " & problem
    End If
End Function

' The disk facts of this computer, in the form the remote command prints.
Function LocalDiskReport()
    Dim fso, folder, device, report, path
    Set fso = CreateObject("Scripting.FileSystemObject")
    report = ""
    If fso.FolderExists("/sys/block") Then
        For Each folder In fso.GetFolder("/sys/block").SubFolders
            device = folder.Name
            path = "/sys/block/" & device & "/device/state"
            If fso.FileExists(path) Then report = report & device & " state " & FirstLine(fso, path) & vbLf
            path = "/sys/block/" & device & "/md/degraded"
            If fso.FileExists(path) Then report = report & device & " degraded " & FirstLine(fso, path) & vbLf
        Next
    End If
    LocalDiskReport = report
End Function

Function FirstLine(fso, path)
    Dim stream
    FirstLine = ""
    Set stream = fso.OpenTextFile(path, 1)
    If Not stream.AtEndOfStream Then FirstLine = Trim(stream.ReadLine)
    stream.Close
End Function

' The same facts from another computer: one fixed command, run by its shell.
Function RemoteDiskCommand()
    RemoteDiskCommand = """for d in /sys/block/*; do n=${d##*/}; " & _
        "[ -r $d/device/state ] && echo $n state $(cat $d/device/state); " & _
        "[ -r $d/md/degraded ] && echo $n degraded $(cat $d/md/degraded); done; true"""
End Function

' CheckPrinter("", "lab2"): True while the scheduler runs and the printer is
' idle or printing. A print server may carry a port ("cups1:631").
Function CheckPrinter(printserver, printer)
    CheckPrinter = False
    If Not ValidHost(printserver) Then
        EXPLANATION = "Invalid print server: " & printserver
        Exit Function
    End If
    If Not ValidName(printer) Then
        EXPLANATION = "Invalid printer: " & printer
        Exit Function
    End If
    Dim command, output, lines, i, line, state
    command = "lpstat"
    If Not IsThisComputer(printserver) Then command = command & " -h " & printserver
    command = command & " -r -p " & printer
    If Not RunFixed("", command, output) Then
        EXPLANATION = output
        Exit Function
    End If
    lines = Split(Replace(output, vbCr, ""), vbLf)
    For i = 0 To UBound(lines)
        line = Trim(lines(i))
        If line = "scheduler is not running" Then
            EXPLANATION = line
            Exit Function
        End If
        If LCase(Left(line, 8 + Len(printer))) = LCase("printer " & printer) Then
            state = line
            ' The reason follows on lines of its own, indented by a tab.
            Do While i < UBound(lines)
                If Left(lines(i + 1), 1) <> vbTab Then Exit Do
                i = i + 1
                If Trim(lines(i)) <> "" Then state = state & " " & Trim(lines(i))
            Loop
            EXPLANATION = state
            CheckPrinter = (InStr(line, "is idle") > 0 Or InStr(line, "now printing") > 0)
            Exit Function
        End If
    Next
    EXPLANATION = "Printer " & printer & " not found"
End Function

' A printer or group name that can go on a command line as it is.
Function ValidName(name)
    ValidName = Len(name) > 0 And Left(name, 1) <> "-" And InStr(name, " ") = 0 _
        And InStr(name, vbTab) = 0 And InStr(name, """") = 0 And InStr(name, "'") = 0 _
        And InStr(name, "/") = 0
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
