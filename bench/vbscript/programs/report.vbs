s = ""
For i = 1 To 20000
    s = s & "host " & i & " answered in " & (i Mod 97) & " ms" & vbCrLf
Next
r = Len(s)
