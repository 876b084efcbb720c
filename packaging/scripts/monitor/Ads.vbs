' Group membership as this computer's name service sees it: "getent group"
' reads /etc/group and whatever else NSS is set up for (sssd or winbind for
' Active Directory). Domain groups are looked up under the names those
' services use: "group@domain", then "DOMAIN\group", then plain "group".

' VerifyGroupMembers("CORP", "admins", "alice, bob"): True when nobody but
' the listed members belongs to the group. Names are compared without case
' and without "DOMAIN\" or "@domain".
Function VerifyGroupMembers(domain, group, members)
    VerifyGroupMembers = False
    If Not ValidHost(domain) Then
        EXPLANATION = "Invalid domain: " & domain
        Exit Function
    End If
    If Not ValidName(group) Or InStr(group, "\") > 0 Or InStr(group, "@") > 0 Then
        EXPLANATION = "Invalid group: " & group
        Exit Function
    End If

    Dim names, entry, i, found, allowed, member, extra, count
    If IsThisComputer(domain) Then
        names = Array(group)
    Else
        names = Array(group & "@" & domain, domain & "\" & group, group)
    End If
    found = False
    For i = 0 To UBound(names)
        If RunFixed("", "getent group " & names(i), entry) Then
            found = True
            Exit For
        End If
    Next
    If Not found Then
        EXPLANATION = "Group " & group & " not found"
        Exit Function
    End If

    ' name:password:gid:member,member,...
    Set allowed = CreateObject("Scripting.Dictionary")
    For Each member In Split(members, ",")
        member = BareName(member)
        If member <> "" Then allowed(member) = True
    Next
    entry = Split(Replace(Replace(entry, vbCr, ""), vbLf, ""), ":")
    extra = ""
    count = 0
    If UBound(entry) >= 3 Then
        For Each member In Split(entry(3), ",")
            If Trim(member) <> "" Then
                count = count + 1
                If Not allowed.Exists(BareName(member)) Then
                    If extra <> "" Then extra = extra & ", "
                    extra = extra & Trim(member)
                End If
            End If
        Next
    End If
    If extra <> "" Then
        EXPLANATION = "Not allowed in " & group & ": " & extra
    Else
        If count = 1 Then
            EXPLANATION = group & ": 1 member, allowed"
        Else
            EXPLANATION = group & ": " & count & " members, all allowed"
        End If
        VerifyGroupMembers = True
    End If
End Function

' "CORP\alice", "alice@corp.example" and " Alice " all become "alice".
Function BareName(name)
    Dim n
    n = LCase(Trim(name))
    If InStr(n, "\") > 0 Then n = Mid(n, InStrRev(n, "\") + 1)
    If InStr(n, "@") > 0 Then n = Left(n, InStr(n, "@") - 1)
    BareName = n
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
