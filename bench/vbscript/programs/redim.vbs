ReDim a(0)
For i = 1 To 20000
    ReDim Preserve a(i)
    a(i) = i
Next
r = UBound(a)
