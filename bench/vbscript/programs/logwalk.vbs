Set fso = CreateObject("Scripting.FileSystemObject")
text = fso.OpenTextFile("@LOG@").ReadAll
pos = 1: errors = 0: lines = 0
n = Len(text)
Do While pos <= n
    e = InStr(pos, text, vbLf)
    If e = 0 Then e = n + 1
    line = Mid(text, pos, e - pos)
    If InStr(line, "ERROR") > 0 Then errors = errors + 1
    lines = lines + 1
    pos = e + 1
Loop
r = errors
