import time
t = time.process_time()
a = [0]
for i in range(1, 20001):
    a.append(None)
    a[i] = i
print(time.process_time() - t, len(a) - 1)
