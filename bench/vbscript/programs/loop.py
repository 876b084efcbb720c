import time
t = time.perf_counter()
s = 0
for i in range(1, 10000001):
    s = s + i
print(time.perf_counter() - t, s)
