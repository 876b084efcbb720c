import time
t = time.perf_counter()
s = ""
for i in range(100000):
    s = s + "x"
print(time.perf_counter() - t, len(s))
