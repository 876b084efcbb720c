s = 0
For i = 1 To 10000000
    s = s + i
Next
r = s
