' A mail server seen from the wire. The services of an Exchange server cannot
' be queried from Linux, so the check talks SMTP to it: the "220" greeting,
' EHLO answered with "250", then QUIT.

' CheckExchange("mail1") or CheckExchange("mail1:587"): True when the server
' greets and answers EHLO.
Function CheckExchange(server)
    CheckExchange = False
    Dim host, port, parts, sock, greeting, reply, where
    host = server
    port = 25
    parts = Split(server, ":")
    If UBound(parts) = 1 Then
        host = parts(0)
        If Not IsNumeric(parts(1)) Or InStr(parts(1), ".") > 0 Then
            EXPLANATION = "Invalid server: " & server
            Exit Function
        End If
        port = CLng(parts(1))
    End If
    If host = "" Or Left(host, 1) = "-" Or Not HostPattern(host) Or port < 1 Or port > 65535 Then
        EXPLANATION = "Invalid server: " & server
        Exit Function
    End If

    Set sock = CreateObject("Orvanta.Socket")
    where = host & ":" & port
    sock.Connect host, port
    If sock.LastError <> 0 Then
        EXPLANATION = "Cannot connect to " & where & " (error " & sock.LastError & ")"
        Exit Function
    End If
    If Not Expect(sock, "220", "No SMTP greeting from " & where, greeting) Then Exit Function
    sock.SendString "EHLO wardline", True
    If Not Expect(sock, "250", "EHLO refused by " & where, reply) Then Exit Function
    sock.SendString "QUIT", True
    sock.Disconnect
    EXPLANATION = greeting
    CheckExchange = True
End Function

' Reads a reply; one that does not start with `code` ends the dialogue and
' becomes the explanation.
Function Expect(sock, code, what, reply)
    Dim ok
    reply = ReadReply(sock)
    ok = (Left(reply, 3) = code)
    If Not ok Then
        EXPLANATION = what & ": " & Failure(sock, reply)
        sock.Disconnect
    End If
    Expect = ok
End Function

' The first line of a reply, after its continuation lines ("250-...") have
' been read as well.
Function ReadReply(sock)
    Dim text, lines, last, rounds
    text = ""
    rounds = 0
    Do
        text = text & sock.ReceiveString
        If sock.LastError <> 0 Then Exit Do
        lines = Split(Replace(text, vbCr, ""), vbLf)
        last = ""
        If UBound(lines) >= 1 Then last = lines(UBound(lines) - 1)
        If Right(text, 1) = vbLf And Mid(last, 4, 1) <> "-" Then Exit Do
        rounds = rounds + 1
    Loop While rounds < 20
    ReadReply = Trim(Split(Replace(text, vbCr, "") & vbLf, vbLf)(0))
End Function

Function Failure(sock, reply)
    If sock.LastError <> 0 Then
        Failure = "error " & sock.LastError
    ElseIf reply = "" Then
        Failure = "no answer"
    Else
        Failure = reply
    End If
End Function

Function HostPattern(host)
    Dim re
    Set re = New RegExp
    re.Pattern = "^[A-Za-z0-9._-]+$"
    HostPattern = re.Test(host)
End Function
